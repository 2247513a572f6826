/*
 * Tests WindowsSingleInstance in two ways: its hand-over encoding and decoding on their own, and a
 * real exchange between two processes. In that exchange this test process claims the instance
 * first, and single_instance_helper.exe runs as a later launch whose exit code reports the role it
 * got. Each fixture builds an identifier from the process id and a run counter, so the mutex and
 * window derived from it belong to one test. claim_first must come before launch. Received
 * hand-overs reach m_received only while this thread pumps messages, which is why launch pumps
 * until the helper ends.
 */
#include "platform/windows/single_instance_windows.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "fakes/message_pump_windows.hpp"
#include "fakes/temp_dir.hpp"
#include "fakes/windows_process.hpp"
#include "platform/windows/utf16_windows.hpp"

namespace vantorel {
namespace {

using testing::pump_until;
using testing::TempDir;
using testing::WindowsProcess;

std::filesystem::path helper() {
    // The helper executable sits in the same folder as the test executable.
    return testing::executable_folder() / "single_instance_helper.exe";
}

TEST(HandoverMessage, CarriesTheFolderAndEveryArgumentWithEitherTag) {
    const Handover launch{"C:\\Users\\Ana\\Desktop",
                          {"C:\\Programs\\vantorel.exe", "--minimized", "", "a|b", "\u0160ta"}};
    const std::string message = encode_handover(launch);
    // The folder comes first, then each argument, with a single NUL between fields and none at the
    // end; the empty argument shows up as two adjacent NULs. The length-taking string constructor
    // keeps the embedded NULs that a plain literal would stop at.
    EXPECT_EQ(message, std::string("C:\\Users\\Ana\\Desktop\0C:\\Programs\\vantorel.exe\0"
                                   "--minimized\0\0a|b\0\u0160ta",
                                   message.size()));
    EXPECT_EQ(read_handover(handover_tag, message), launch);

    struct Case {
        const char* name;
        std::uint32_t tag;
        std::string data;
        std::optional<Handover> expected;
    };
    // Bar-tagged data splits on '|' and is read only up to its first NUL; the 25 bytes of that
    // case keep "C:\dir|prog.exe". In the 8-byte ill-formed case, each invalid byte becomes
    // U+FFFD, and the NUL still separates the fields. Any other tag yields nullopt.
    const Case cases[] = {
        {"bars", handover_tag_bars, "C:\\dir|prog.exe|--minimized",
         Handover{"C:\\dir", {"prog.exe", "--minimized"}}},
        {"bars up to the first NUL", handover_tag_bars,
         std::string("C:\\dir|prog.exe\0ignored|x", 25), Handover{"C:\\dir", {"prog.exe"}}},
        {"folder alone", handover_tag, "C:\\dir", Handover{"C:\\dir", {}}},
        {"nothing", handover_tag, "", Handover{"", {}}},
        {"ill-formed text", handover_tag, std::string("C:\\d\xFF\0a\xC3", 8),
         Handover{"C:\\d\uFFFD", {"a\uFFFD"}}},
        {"another tag", 7, "C:\\dir", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_handover(c.tag, c.data), c.expected);
    }
}

// The test is the running instance; a helper process is the later launch.
class SingleInstanceTest : public ::testing::Test {
  protected:
    // Names of this test run alone: parallel runs and the program itself never meet them.
    std::string m_identifier = "com.vantorel.test-" + std::to_string(GetCurrentProcessId()) + "-" +
                               std::to_string(++s_runs);
    // m_instance is declared after m_identifier, so it is built from an identifier that is already
    // set.
    WindowsSingleInstance m_instance{m_identifier};
    std::vector<Handover> m_received;

    void claim_first() {
        auto role = m_instance.claim(Handover{"ignored", {"first.exe"}},
                                     [this](Handover launch) { m_received.push_back(launch); });
        ASSERT_TRUE(role) << role.error().message;
        ASSERT_EQ(*role, InstanceRole::first);
    }

    // Runs the helper as a later launch; its exit code once it has ended, while this thread
    // takes the hand-over (the helper waits for it to be taken).
    std::optional<DWORD> launch(const std::vector<std::string>& arguments,
                                const std::filesystem::path& folder = {}) {
        // The helper takes the identifier as its first argument and treats the rest as the
        // launch's arguments.
        std::vector<std::string> all{m_identifier};
        all.insert(all.end(), arguments.begin(), arguments.end());
        WindowsProcess process(helper(), all, folder);
        pump_until([&] { return !process.running(); }, std::chrono::seconds(30));
        return process.exit_code();
    }

    // Inline static starting at 0; each fixture built increments it before use.
    static inline int s_runs = 0;
};

TEST_F(SingleInstanceTest, LaterLaunchHandsOverItsFolderAndArgumentsAndExitsZero) {
    claim_first();
    TempDir temp;
    // A folder name outside ASCII checks that the working directory survives the trip through
    // UTF-16 and UTF-8.
    const auto folder = temp.path() / L"Fold\u00e9r \u0448";
    std::filesystem::create_directory(folder);
    // Spaces, quotes, characters outside the Basic Multilingual Plane and an empty string must
    // each arrive as exactly one argument, byte for byte.
    const std::vector<std::string> arguments{"--minimized", "two words", "say \"hi\"",
                                             "\u0160ta \U0001F3AE", ""};
    EXPECT_EQ(launch(arguments, folder), 0u);
    ASSERT_TRUE(pump_until([&] { return !m_received.empty(); }));
    ASSERT_EQ(m_received.size(), 1u);
    const Handover& got = m_received.front();
    EXPECT_EQ(got.working_directory, narrow(folder.wstring()));
    // One extra argument: the helper puts its own program path first.
    ASSERT_EQ(got.arguments.size(), arguments.size() + 1);
    EXPECT_NE(got.arguments[0].find("single_instance_helper"), std::string::npos)
        << "the program path comes first: " << got.arguments[0];
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        EXPECT_EQ(got.arguments[i + 1], arguments[i]);
    }

    EXPECT_EQ(launch({"again"}), 0u) << "every later launch hands over";
    ASSERT_TRUE(pump_until([&] { return m_received.size() == 2; }));
    EXPECT_EQ(m_received[1].arguments.back(), "again");
}

TEST_F(SingleInstanceTest, LaunchWhileTheFirstIsStillStartingEndsWithoutHandingOver) {
    // The mutex is held, but no window takes hand-overs yet.
    const auto names = single_instance_names(m_identifier);
    // Created with initial ownership under the same name that the helper derives from the
    // identifier, so the helper sees the instance as taken.
    HANDLE mutex = CreateMutexW(nullptr, TRUE, names.mutex.c_str());
    ASSERT_NE(mutex, nullptr);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(launch({"--minimized"}), 11u);
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_GE(waited, std::chrono::milliseconds(900)) << "40 tries, 25 ms apart";
    CloseHandle(mutex);
}

TEST_F(SingleInstanceTest, WindowTakesOnlyHandoverTagsAndPassesThemOnFromTheLoop) {
    claim_first();
    ASSERT_NE(m_instance.window(), nullptr);
    auto send = [&](ULONG_PTR tag, const std::string& data) {
        // WM_COPYDATA is sent, so the return value is the window procedure's answer to this
        // hand-over.
        COPYDATASTRUCT copy{tag, static_cast<DWORD>(data.size()), const_cast<char*>(data.data())};
        return SendMessageW(m_instance.window(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy));
    };
    EXPECT_EQ(send(handover_tag_bars, "C:\\a|prog.exe|x"), TRUE);
    EXPECT_EQ(send(99, "C:\\b"), FALSE) << "another tag is ignored";
    // One byte over handover_size_limit must be refused.
    EXPECT_EQ(send(handover_tag, std::string(handover_size_limit + 1, 'x')), FALSE)
        << "an oversized hand-over is ignored";
    EXPECT_TRUE(m_received.empty()) << "passed on from the loop, not inside the sender's call";
    // Hand-overs are passed on in the order they came: one ignored above that was passed on
    // all the same would come before this last one.
    EXPECT_EQ(send(handover_tag_bars, "C:\\last|last.exe"), TRUE);
    // Waiting for at least two and then requiring exactly two also catches a refused hand-over
    // delivered by mistake.
    ASSERT_TRUE(pump_until([&] { return m_received.size() >= 2; }));
    ASSERT_EQ(m_received.size(), 2u);
    EXPECT_EQ(m_received[0], (Handover{"C:\\a", {"prog.exe", "x"}}));
    EXPECT_EQ(m_received[1], (Handover{"C:\\last", {"last.exe"}}));
}

// How the installer and the uninstaller ask a running instance to quit.
TEST_F(SingleInstanceTest, ClosingTheWindowEndsTheLoopWithExitCodeZero) {
    claim_first();
    ASSERT_NE(m_instance.window(), nullptr);
    SendMessageW(m_instance.window(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(m_instance.window())) << "the window goes only with the instance";
    MSG message{};
    // PM_REMOVE takes the WM_QUIT off this thread's queue, so it cannot end message pumping in a
    // later test.
    ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "no WM_QUIT";
    EXPECT_EQ(message.wParam, 0u);
}

TEST_F(SingleInstanceTest, AfterReleaseTheNextLaunchIsTheFirst) {
    claim_first();
    // release gives up the window and the mutex, so the helper becomes the first instance and
    // exits with 10, and nothing is handed to this process.
    m_instance.release();
    EXPECT_EQ(m_instance.window(), nullptr);
    EXPECT_EQ(launch({"--restarted"}), 10u);
    EXPECT_TRUE(m_received.empty());
}

}  // namespace
}  // namespace vantorel
