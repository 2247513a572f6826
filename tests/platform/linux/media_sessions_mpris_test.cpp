/*
 * Runs MprisMediaSessions against a private D-Bus session bus, with real mpv players and fake
 * MPRIS players on it. The tests check the tags, length, position and playing state it reads, and
 * how it names each source. They also check how long players that never answer hold up a read, and
 * how session_bus_address finds the bus from the environment. Each fixture test owns a temporary
 * folder with a generated tone file and its own bus. The sessions object is given an Environment
 * lookup rather than the process's variables, so each test chooses the bus it sees.
 */
#include "platform/linux/media_sessions_mpris.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fakes/dbus_session.hpp"
#include "fakes/media_players.hpp"

namespace vantorel {
namespace {

using namespace std::chrono_literals;
using testing::AnsweringMprisPlayer;
using testing::ChildProcess;
using testing::DbusSession;
using testing::eventually;
using testing::MpvPlayer;
using testing::StuckMprisPlayer;
using testing::TempDir;

// Answers only DBUS_SESSION_BUS_ADDRESS, with the given address, and nothing for every other name.
// The lambda holds its own copy of the address, so it outlives the argument.
Environment bus_environment(const std::string& address) {
    return [address](std::string_view name) -> std::optional<std::string> {
        if (name == "DBUS_SESSION_BUS_ADDRESS") return address;
        return std::nullopt;
    };
}

// Returns a copy of the first session with exactly this title, or nothing. Players are told apart
// by title because two mpv players share one source name.
std::optional<MediaSession> find_session(const std::vector<MediaSession>& sessions,
                                         std::string_view title) {
    for (const MediaSession& session : sessions) {
        if (session.title == title) return session;
    }
    return std::nullopt;
}

class MprisMediaSessionsTest : public ::testing::Test {
  protected:
    // With an empty tag list the tone is still read back as "Test Tone" by "Sine Band" on "Waves",
    // 120 long, as the first test expects.
    MprisMediaSessionsTest() { testing::make_tone(m_folder.path() / "tone.flac", 120, {}); }

    std::filesystem::path tone() const { return m_folder.path() / "tone.flac"; }

    // Waits until mpv has announced the tone; its session as first read.
    std::optional<MediaSession> wait_for_tone(const MprisMediaSessions& sessions) {
        std::optional<MediaSession> found;
        // If the wait runs out, the last read is returned as it was, possibly a session that is
        // present but not playing, so callers only assert that it is there.
        eventually([&] {
            found = find_session(sessions.read_media_sessions(), "Test Tone");
            return found.has_value() && found->playing;
        });
        return found;
    }

    TempDir m_folder;
    DbusSession m_bus;
};

TEST_F(MprisMediaSessionsTest, MpvGivesItsTagsLengthAndAPositionThatAdvancesUntilPaused) {
    MpvPlayer mpv(m_bus.address(), tone());
    MprisMediaSessions sessions(bus_environment(m_bus.address()));

    const auto first = wait_for_tone(sessions);
    ASSERT_TRUE(first) << "mpv did not show up on the bus";
    EXPECT_EQ(first->source, "mpv");
    EXPECT_EQ(first->artist, "Sine Band");
    EXPECT_EQ(first->album, "Waves");
    EXPECT_EQ(first->length, 120u);
    EXPECT_TRUE(first->playing);

    std::optional<MediaSession> later;
    EXPECT_TRUE(eventually([&] {
        later = find_session(sessions.read_media_sessions(), "Test Tone");
        // Each try reads the sessions afresh, so the position must grow by two over the first read
        // while the test waits.
        return later && later->position >= first->position + 2;
    })) << "the position stayed at "
        << first->position;

    // Pauses through mpv's own MPRIS bus name, so only the first player stops.
    ASSERT_TRUE(mpv.control("org.mpris.MediaPlayer2.mpv", "Pause"));
    std::optional<MediaSession> paused;
    ASSERT_TRUE(eventually([&] {
        paused = find_session(sessions.read_media_sessions(), "Test Tone");
        return paused && !paused->playing;
    }));
    // A second player, playing: while it goes on by two seconds, the paused one stays where it
    // is, however long those two seconds take to be seen here.
    testing::make_tone(m_folder.path() / "other.flac", 120, {"Other Tone", "Sine Band", "Waves"});
    MpvPlayer other(m_bus.address(), m_folder.path() / "other.flac");
    std::optional<MediaSession> other_start;
    ASSERT_TRUE(eventually([&] {
        other_start = find_session(sessions.read_media_sessions(), "Other Tone");
        return other_start && other_start->playing;
    })) << "the second player did not show up on the bus";
    ASSERT_TRUE(eventually([&] {
        const auto now = find_session(sessions.read_media_sessions(), "Other Tone");
        return now && now->position >= other_start->position + 2;
    })) << "the second player's position stayed at "
        << other_start->position;
    const auto still = find_session(sessions.read_media_sessions(), "Test Tone");
    ASSERT_TRUE(still);
    EXPECT_FALSE(still->playing);
    // Exact equality, so any advance in the paused session's position during the other player's
    // two seconds fails the test.
    EXPECT_EQ(still->position, paused->position);
}

TEST_F(MprisMediaSessionsTest, PlayersThatNeverAnswerCostOneTimeOutAndTheOthersStillCount) {
    MpvPlayer mpv(m_bus.address(), tone());
    // The second argument is the time-out each player gets to answer a read: two seconds here.
    MprisMediaSessions sessions(bus_environment(m_bus.address()), 2s);
    // mpv is announced before any silent player joins, so the timed read below has one known
    // answer to return.
    ASSERT_TRUE(wait_for_tone(sessions));

    constexpr int silent = 6;
    std::vector<std::unique_ptr<StuckMprisPlayer>> stuck;
    for (int i = 1; i <= silent; ++i) {
        // The six silent players take distinct names, stuck.instance1 to stuck.instance6, so each
        // is a separate player on the bus.
        stuck.push_back(std::make_unique<StuckMprisPlayer>(m_bus.address(),
                                                           "stuck.instance" + std::to_string(i)));
    }
    const auto started = std::chrono::steady_clock::now();
    const auto read = sessions.read_media_sessions();
    const auto took = std::chrono::steady_clock::now() - started;

    // The silent players add nothing to the result; only mpv's session comes back.
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read.front().title, "Test Tone");
    // Asked one after the other, the silent players would hold the read for twelve seconds at
    // the least, each its whole time-out; asked together, for two.
    EXPECT_LT(took, silent * 2s);
}

TEST_F(MprisMediaSessionsTest, ChromiumBasedBrowsersPlayersAreNamedByTheirProduct) {
    // Both browsers register under chromium.instance names and differ only in their Identity,
    // which gives "Brave" and "Chrome"; VLC's "VLC media player" is not used for its name.
    AnsweringMprisPlayer brave(m_bus.address(), "chromium.instance4242", "Brave", "Brave Clip");
    AnsweringMprisPlayer chrome(m_bus.address(), "chromium.instance4343", "Google Chrome",
                                "Chrome Clip");
    AnsweringMprisPlayer vlc(m_bus.address(), "vlc", "VLC media player", "Vlc Clip");
    MprisMediaSessions sessions(bus_environment(m_bus.address()));

    const auto read = sessions.read_media_sessions();
    const std::pair<const char*, const char*> expected[] = {
        {"Brave Clip", "Brave"},
        {"Chrome Clip", "Chrome"},
        {"Vlc Clip", "VLC"},
    };
    for (const auto& [title, source] : expected) {
        SCOPED_TRACE(title);
        const auto session = find_session(read, title);
        ASSERT_TRUE(session);
        EXPECT_EQ(session->source, source);
        EXPECT_TRUE(session->playing);
        // The length of 60 and the playing state come from what each fake player answers.
        EXPECT_EQ(session->length, 60u);
    }
}

// Only XDG_RUNTIME_DIR is set, so the sessions must find the bus socket named "bus" inside that
// folder.
TEST_F(MprisMediaSessionsTest, WithoutTheBusAddressThePlayersOnTheRuntimeFoldersBusAreSeen) {
    TempDir runtime;
    const auto socket = runtime.path() / "bus";
    ChildProcess daemon =
        testing::start_session_bus(socket, "the runtime folder's bus did not start");
    // mpv itself is given the full address of the socket, so it joins the same bus that the
    // sessions object is expected to find without one.
    MpvPlayer mpv("unix:path=" + socket.string(), tone());
    // Captures runtime by reference; the folder lives until the end of the test, past every read.
    const Environment environment = [&](std::string_view name) -> std::optional<std::string> {
        if (name == "XDG_RUNTIME_DIR") return runtime.path().string();
        return std::nullopt;
    };
    MprisMediaSessions sessions(environment);

    const auto found = wait_for_tone(sessions);
    ASSERT_TRUE(found) << "mpv on " << socket << " was not seen";
    EXPECT_EQ(found->source, "mpv");
}

TEST(SessionBusAddress, TheVariableElseTheBusInTheRuntimeFolder) {
    struct Case {
        std::optional<std::string> bus_address;
        std::optional<std::string> runtime_folder;
        std::optional<std::string> expected;
    };
    // The variable wins when set and not empty. Otherwise the runtime folder, which must be
    // absolute, is used with "/bus" added and any trailing slash dropped. Escaping turns " ,=;%"
    // in "/tmp/a b,c=d;e%" into %20, %2C, %3D, %3B and %25.
    const Case cases[] = {
        {"unix:path=/run/user/1000/bus", "/run/user/1000", "unix:path=/run/user/1000/bus"},
        {"unix:abstract=/tmp/dbus-Q,guid=1f", std::nullopt, "unix:abstract=/tmp/dbus-Q,guid=1f"},
        {std::nullopt, "/run/user/1000", "unix:path=/run/user/1000/bus"},
        {"", "/run/user/1000", "unix:path=/run/user/1000/bus"},
        {std::nullopt, "/run/user/1000/", "unix:path=/run/user/1000/bus"},
        // A folder name with the characters that separate an address's parts stays one path.
        {std::nullopt, "/tmp/a b,c=d;e%", "unix:path=/tmp/a%20b%2Cc%3Dd%3Be%25/bus"},
        {std::nullopt, "run/user/1000", std::nullopt},
        {std::nullopt, "", std::nullopt},
        {"", std::nullopt, std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bus_address.value_or("(unset)") + " / " +
                     c.runtime_folder.value_or("(unset)"));
        // Captures the current case by reference, so each pass through the loop answers from that
        // case's two values.
        const Environment environment = [&](std::string_view name) -> std::optional<std::string> {
            if (name == "DBUS_SESSION_BUS_ADDRESS") return c.bus_address;
            if (name == "XDG_RUNTIME_DIR") return c.runtime_folder;
            return std::nullopt;
        };
        EXPECT_EQ(session_bus_address(environment), c.expected);
    }
}

TEST(MprisMediaSessions, NoBusOrNoPlayerGivesNoSessions) {
    // An empty address gives no sessions.
    EXPECT_TRUE(MprisMediaSessions(bus_environment("")).read_media_sessions().empty());
    TempDir folder;
    const std::string gone = "unix:path=" + (folder.path() / "no-bus").string();
    // An address whose socket does not exist gives no sessions rather than an error.
    EXPECT_TRUE(MprisMediaSessions(bus_environment(gone)).read_media_sessions().empty());
    DbusSession bus;
    // A live bus with no player on it gives no sessions either.
    EXPECT_TRUE(MprisMediaSessions(bus_environment(bus.address())).read_media_sessions().empty());
}

}  // namespace
}  // namespace vantorel
