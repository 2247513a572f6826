// The media-session reader against the stand-in session manager (fakes/fake_media_control.hpp),
// which Wine lets us load in place of the system's missing class. In its own executable: once
// the reader has loaded the stand-in, it stays in the process.
//
// What these cannot show: that our declarations match Windows' (the stand-in shares them; the
// slots and IIDs are checked against the facts sheet at compile time), how real players fill
// their timelines, and the real service's timing. On Windows, play a song in Spotify or a
// video in Edge and check media_now in the page's follow-list editor.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "fakes/fake_media_control.hpp"
#include "platform/windows/media_sessions_windows.hpp"
#include "platform/windows/win32_windows.hpp"

namespace vantorel {
namespace {

using namespace std::chrono_literals;
using testing::FakeCompletion;
using testing::FakeMediaCounts;
using testing::FakeMediaScript;
using testing::FakeSession;

constexpr std::int64_t second = 10'000'000;

// Polls `condition` every 10 ms until it holds or `limit` has passed; gives its last answer.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return condition();
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

std::wstring own_folder() {
    std::wstring path(MAX_PATH, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), MAX_PATH);
    path.resize(length);
    return path.substr(0, path.find_last_of(L"\\/"));
}

class MediaSessionsFake : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        const std::wstring folder = own_folder() + L"\\fake-media-control";
        // Where the reader's library search (LOAD_LIBRARY_SEARCH_DEFAULT_DIRS) finds it.
        AddDllDirectory(folder.c_str());
        s_library = LoadLibraryW((folder + L"\\Windows.Media.Control.dll").c_str());
        ASSERT_NE(s_library, nullptr) << GetLastError();
        s_script = reinterpret_cast<testing::ScriptFunction>(
            reinterpret_cast<void*>(GetProcAddress(s_library, testing::script_export)));
        s_counts = reinterpret_cast<testing::CountsFunction>(
            reinterpret_cast<void*>(GetProcAddress(s_library, testing::counts_export)));
        ASSERT_NE(s_script, nullptr);
        ASSERT_NE(s_counts, nullptr);
    }

    void TearDown() override {
        // Every object the reader got is released once the read is over (an operation that
        // completes from its own thread lets go a moment later).
        EXPECT_TRUE(eventually([] { return s_counts().live_objects == 0; }))
            << s_counts().live_objects << " objects still held";
    }

    void script(const FakeMediaScript& script) { s_script(&script); }
    FakeMediaCounts counts() const { return s_counts(); }

    static FakeMediaScript with_sessions(const FakeSession* sessions, std::uint32_t count) {
        FakeMediaScript script;
        script.sessions = sessions;
        script.session_count = count;
        return script;
    }

  private:
    static inline HMODULE s_library = nullptr;
    static inline testing::ScriptFunction s_script = nullptr;
    static inline testing::CountsFunction s_counts = nullptr;
};

TEST_F(MediaSessionsFake, ReadsEverySessionInOrderAndLeavesOutBlankTitles) {
    const std::int64_t now = now_ticks();
    FakeSession sessions[4];
    sessions[0].source_id = L"Spotify.exe";
    sessions[0].title = L"  Song with spaces  ";
    sessions[0].artist = L"Artist \u0160";
    sessions[0].album = L"Album";
    sessions[0].playback_status = 4;
    sessions[0].end = 300 * second;
    sessions[0].position = 60 * second;
    sessions[0].last_updated = now - 30 * second;
    sessions[0].properties = FakeCompletion::later;

    sessions[1].source_id = L"Company.Player_8abc!App";
    sessions[1].title = L"   ";

    sessions[2].source_id = L"C:\\Apps\\vlc.exe";
    sessions[2].title = L"Film \xD83C";  // an unpaired surrogate
    sessions[2].playback_status = 5;     // paused
    sessions[2].start = 10 * second;
    sessions[2].end = 110 * second;
    sessions[2].position = 40 * second;
    sessions[2].last_updated = now - 30 * second;

    sessions[3].source_id = nullptr;  // unreadable: ""
    sessions[3].title = L"Radio";
    sessions[3].artist = nullptr;
    sessions[3].timeline = false;
    sessions[3].playback_status = -1;
    sessions[3].properties = FakeCompletion::later;
    script(with_sessions(sessions, 4));

    const std::vector<MediaSession> read = WindowsMediaSessions(10s).read_media_sessions();

    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0].source, "Spotify");
    EXPECT_EQ(read[0].title, "  Song with spaces  ");
    EXPECT_EQ(read[0].artist, "Artist \u0160");
    EXPECT_EQ(read[0].album, "Album");
    EXPECT_TRUE(read[0].playing);
    EXPECT_EQ(read[0].length, 300u);
    // 60 s plus the 30 s since the update, plus the moment the read took.
    EXPECT_GE(read[0].position, 90u);
    EXPECT_LE(read[0].position, 100u);

    EXPECT_EQ(read[1], (MediaSession{"VLC", "Film \uFFFD", "", "", false, 30, 100}));
    EXPECT_EQ(read[2], (MediaSession{"", "Radio", "", "", false, 0, 0}));
}

TEST_F(MediaSessionsFake, SessionThatNeverAnswersIsCancelledAndTheOthersStillCount) {
    FakeSession sessions[3];
    sessions[0].title = L"Stuck";
    sessions[0].properties = FakeCompletion::never;
    sessions[1].title = L"Second";
    sessions[1].properties = FakeCompletion::later;
    sessions[2].title = L"Third";
    sessions[2].properties = FakeCompletion::never;
    script(with_sessions(sessions, 3));

    const auto started = std::chrono::steady_clock::now();
    const std::vector<MediaSession> read = WindowsMediaSessions(2s).read_media_sessions();
    const auto took = std::chrono::steady_clock::now() - started;

    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].title, "Second");
    // Both stuck sessions share one wait, within the read's limit.
    EXPECT_GE(took, 1s);
    EXPECT_LT(took, 8s);
    EXPECT_EQ(counts().cancelled, 2);
    EXPECT_EQ(counts().closed, 2);
}

TEST_F(MediaSessionsFake, ManagerThatNeverAnswersGivesNoSessionsWithinTheLimit) {
    FakeSession session;
    session.title = L"Never seen";
    FakeMediaScript stuck = with_sessions(&session, 1);
    stuck.manager = FakeCompletion::never;
    script(stuck);

    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(WindowsMediaSessions(500ms).read_media_sessions().empty());
    EXPECT_LT(std::chrono::steady_clock::now() - started, 8s);
    EXPECT_EQ(counts().cancelled, 1);
    EXPECT_EQ(counts().closed, 1);
}

TEST_F(MediaSessionsFake, FailuresLeaveOutWhatTheyTouchOnly) {
    struct Case {
        const char* what;
        FakeMediaScript script;
        std::size_t sessions;
    };
    FakeSession failing_properties[2];
    failing_properties[0].title = L"Fails";
    failing_properties[0].properties = FakeCompletion::fails;
    failing_properties[1].title = L"Fine";
    FakeSession untitled[2];
    untitled[0].title = nullptr;
    untitled[1].title = L"Fine";
    FakeSession two[2];
    two[0].title = L"One";
    two[1].title = L"Two";

    FakeMediaScript manager_fails = with_sessions(two, 2);
    manager_fails.manager = FakeCompletion::fails;
    FakeMediaScript list_claims_more = with_sessions(two, 2);
    list_claims_more.claimed_count = 5;
    FakeMediaScript class_refused = with_sessions(two, 2);
    class_refused.serves_class = false;
    FakeMediaScript manager_later = with_sessions(two, 2);
    manager_later.manager = FakeCompletion::later;

    const Case cases[] = {
        {"properties that fail leave that session out", with_sessions(failing_properties, 2), 1},
        {"an unreadable title leaves that session out", with_sessions(untitled, 2), 1},
        {"a manager request that fails gives none", manager_fails, 0},
        {"a list claiming more than it has gives what it has", list_claims_more, 2},
        {"a library refusing the class gives none", class_refused, 0},
        {"a manager that answers later", manager_later, 2},
        {"no sessions", with_sessions(nullptr, 0), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        script(c.script);
        EXPECT_EQ(WindowsMediaSessions(10s).read_media_sessions().size(), c.sessions);
        EXPECT_TRUE(eventually([&] { return counts().live_objects == 0; }));
    }
}

TEST_F(MediaSessionsFake, AgileFactoryIsKeptAndAnotherIsAskedForEachRead) {
    FakeSession session;
    session.title = L"Song";
    for (const bool agile : {true, false}) {
        SCOPED_TRACE(agile ? "agile" : "not agile");
        FakeMediaScript scripted = with_sessions(&session, 1);
        scripted.agile = agile;
        script(scripted);
        const WindowsMediaSessions sessions(10s);
        for (int read = 0; read < 3; ++read) EXPECT_EQ(sessions.read_media_sessions().size(), 1u);
        EXPECT_EQ(counts().factories_made, agile ? 1 : 3);
    }
}

TEST_F(MediaSessionsFake, ReadsFromSeveralThreadsAtOnceAllGetTheirAnswer) {
    FakeSession sessions[2];
    sessions[0].title = L"One";
    sessions[0].properties = FakeCompletion::later;
    sessions[1].title = L"Two";
    script(with_sessions(sessions, 2));
    const WindowsMediaSessions reader(10s);
    std::vector<std::thread> threads;
    std::atomic<int> complete{0};
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            if (reader.read_media_sessions().size() == 2) ++complete;
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(complete.load(), 4);
}

}  // namespace
}  // namespace vantorel
