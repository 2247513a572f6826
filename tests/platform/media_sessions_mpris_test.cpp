/*
 * Tests MprisMediaSessions against a private D-Bus session bus that the fixture starts, with a
 * fake mpv player playing a tone file generated in a temporary folder for each test. The sessions
 * object learns the bus address only through the environment lookup it is given. Players announce
 * themselves asynchronously, so the tests poll read_media_sessions through eventually until a
 * condition holds rather than reading once. The cases cover tags, length, a position that advances
 * and then freezes on pause, players that never answer, and reads with no bus or no player.
 */
#include "platform/linux/media_sessions_mpris.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "fakes/dbus_session.hpp"
#include "fakes/media_players.hpp"

namespace vantorel {
namespace {

using namespace std::chrono_literals;
using testing::DbusSession;
using testing::eventually;
using testing::MpvPlayer;
using testing::StuckMprisPlayer;
using testing::TempDir;

// Only DBUS_SESSION_BUS_ADDRESS gets an answer and every other name reads as unset, so the bus the
// code under test finds is the one passed in here.
Environment bus_environment(const std::string& address) {
    return [address](std::string_view name) -> std::optional<std::string> {
        if (name == "DBUS_SESSION_BUS_ADDRESS") return address;
        return std::nullopt;
    };
}

// Returns a copy of the first session whose title matches exactly, or nullopt when none does.
std::optional<MediaSession> find_session(const std::vector<MediaSession>& sessions,
                                         std::string_view title) {
    for (const MediaSession& session : sessions) {
        if (session.title == title) return session;
    }
    return std::nullopt;
}

class MprisMediaSessionsTest : public ::testing::Test {
  protected:
    // The 120 given here is the length the first test expects back from the session.
    MprisMediaSessionsTest() { testing::make_tone(m_folder.path() / "tone.flac", 120, {}); }

    std::filesystem::path tone() const { return m_folder.path() / "tone.flac"; }

    // Waits until mpv has announced the tone; its session as first read.
    std::optional<MediaSession> wait_for_tone(const MprisMediaSessions& sessions) {
        std::optional<MediaSession> found;
        eventually([&] {
            found = find_session(sessions.read_media_sessions(), "Test Tone");
            // Requiring playing as well means a session seen before playback has started is read
            // again rather than returned.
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
        // The position must reach at least two more than the first reading, which shows it
        // advances while playing and does not stay at its first value.
        return later && later->position >= first->position + 2;
    })) << "the position stayed at "
        << first->position;

    ASSERT_TRUE(mpv.control("org.mpris.MediaPlayer2.mpv", "Pause"));
    std::optional<MediaSession> paused;
    ASSERT_TRUE(eventually([&] {
        paused = find_session(sessions.read_media_sessions(), "Test Tone");
        return paused && !paused->playing;
    }));
    // After the pause is seen, waiting 1.5 s and then expecting the same position shows that a
    // paused position is not carried forward by elapsed time.
    std::this_thread::sleep_for(1500ms);
    const auto still = find_session(sessions.read_media_sessions(), "Test Tone");
    ASSERT_TRUE(still);
    EXPECT_FALSE(still->playing);
    EXPECT_EQ(still->position, paused->position);
}

TEST_F(MprisMediaSessionsTest, PlayersThatNeverAnswerCostOneTimeOutAndTheOthersStillCount) {
    MpvPlayer mpv(m_bus.address(), tone());
    // The second argument is the time allowed for a player to answer, one second here.
    MprisMediaSessions sessions(bus_environment(m_bus.address()), 1s);
    ASSERT_TRUE(wait_for_tone(sessions));

    StuckMprisPlayer first(m_bus.address(), "stuck.instance1");
    StuckMprisPlayer second(m_bus.address(), "stuck.instance2");
    StuckMprisPlayer third(m_bus.address(), "stuck.instance3");
    // The stuck players are already on the bus before the clock starts, so only this one read is
    // timed.
    const auto started = std::chrono::steady_clock::now();
    const auto read = sessions.read_media_sessions();
    const auto took = std::chrono::steady_clock::now() - started;

    // The three stuck players are left out entirely and mpv is still reported.
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read.front().title, "Test Tone");
    // Asked one after the other, three silent players would hold the read for three seconds.
    EXPECT_LT(took, 2500ms);
}

TEST(MprisMediaSessions, NoBusOrNoPlayerGivesNoSessions) {
    // Three ways to have no sessions: an empty bus address, an address pointing at a socket path
    // that does not exist in a fresh folder, and a live bus with no player on it.
    EXPECT_TRUE(MprisMediaSessions(bus_environment("")).read_media_sessions().empty());
    TempDir folder;
    const std::string gone = "unix:path=" + (folder.path() / "no-bus").string();
    EXPECT_TRUE(MprisMediaSessions(bus_environment(gone)).read_media_sessions().empty());
    DbusSession bus;
    EXPECT_TRUE(MprisMediaSessions(bus_environment(bus.address())).read_media_sessions().empty());
}

}  // namespace
}  // namespace vantorel
