/*
 * Checks the start-time memory and the phase timer. first_seen stores a key's first time and
 * returns it for good. remember_start keeps a stored start while new readings stay within 3 s and
 * replaces it on larger jumps. league_game_start derives a start from clock minus game time and
 * holds it the same way. update_phase restarts its clock only when the phase text changes.
 */
#include "engine/start_times.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace vantorel {
namespace {

// Later calls return the stored 1000 whatever time they pass, five hours on or not.
TEST(StartTimes, FirstSeenNeverMovesOnceStored) {
    StartTimes starts;
    EXPECT_EQ(first_seen(starts, "status:a", 1000), 1000u);
    EXPECT_EQ(first_seen(starts, "status:a", 1000 + 5 * 3600), 1000u);
    EXPECT_EQ(first_seen(starts, "status:b", 2000), 2000u);
    EXPECT_EQ(first_seen(starts, "status:a", 9000), 1000u);
}

// Keys differing only in case or a trailing colon are separate entries, so three are stored.
TEST(StartTimes, KeysAreComparedByteForByte) {
    StartTimes starts;
    first_seen(starts, "site:r", 10);
    EXPECT_EQ(first_seen(starts, "site:R", 20), 20u);
    EXPECT_EQ(first_seen(starts, "site:r:", 30), 30u);
    EXPECT_EQ(starts.size(), 3u);
}

TEST(StartTimes, RememberStartFollowsJumpsButNotJitter) {
    struct Step {
        std::uint64_t given;
        std::uint64_t expected;
    };
    // Readings 3 s either side of the stored start keep it, and 4 s replaces it. Near the top,
    // UINT64_MAX - 3 is within 3 s of UINT64_MAX, so the comparison does not overflow.
    const Step steps[] = {
        {1000, 1000},  // new key: stored as given
        {1002, 1000},
        {998, 1000},
        {1003, 1000},
        {997, 1000},   // within 3 s either way
        {1004, 1004},  // 4 s is a jump: it moves
        {1001, 1004},  // 3 s back from the new start stays
        {1000, 1000},  // 4 s back moves
        {0, 0},
        {UINT64_MAX, UINT64_MAX},
        {UINT64_MAX - 3, UINT64_MAX},
    };
    StartTimes starts;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.given);
        EXPECT_EQ(remember_start(starts, "media:Song", step.given), step.expected);
        EXPECT_EQ(*starts.find("media:Song"), step.expected);
    }
}

TEST(StartTimes, RememberStartOnNewKeyTakesAnyStart) {
    StartTimes starts;
    remember_start(starts, "media:A", 5000);
    EXPECT_EQ(remember_start(starts, "media:B", 5001), 5001u);
    EXPECT_EQ(remember_start(starts, "media:C", 0), 0u);
}

// 90 s at t gives t - 90. 95 s at t + 5 gives the same start. 97 s gives t - 92, 2 s of drift,
// which holds. 10 s at t + 100 gives t + 90, a new game. The start is kept under "league:game".
TEST(StartTimes, LeagueGameStartIsNowMinusGameTimeAndHoldsWithinTolerance) {
    StartTimes starts;
    const std::uint64_t t = 1'700'000'000;
    EXPECT_EQ(league_game_start(starts, 90, t), t - 90);
    EXPECT_EQ(league_game_start(starts, 95, t + 5), t - 90);
    EXPECT_EQ(league_game_start(starts, 97, t + 5), t - 90);    // 2 s drift: stays
    EXPECT_EQ(league_game_start(starts, 10, t + 100), t + 90);  // a new game
    EXPECT_EQ(*starts.find("league:game"), t + 90);
}

// Game time at or past the clock clamps the start to 0 instead of wrapping.
TEST(StartTimes, LeagueGameLongerThanTheClockStartsAtZero) {
    StartTimes starts;
    EXPECT_EQ(league_game_start(starts, 500, 100), 0u);
    EXPECT_EQ(league_game_start(starts, 100, 100), 0u);
}

// The same phase text, empty or not, keeps since; any change, even letter case alone, sets since
// to the given time.
TEST(PhaseTimer, ResetsSinceOnlyWhenThePhaseTextChanges) {
    PhaseTimer timer{"", 100};
    update_phase(timer, "", 150);
    EXPECT_EQ(timer, (PhaseTimer{"", 100}));
    update_phase(timer, "Lobby", 200);
    EXPECT_EQ(timer, (PhaseTimer{"Lobby", 200}));
    update_phase(timer, "Lobby", 260);
    EXPECT_EQ(timer.since, 200u);
    update_phase(timer, "lobby", 300);  // letter case counts
    EXPECT_EQ(timer, (PhaseTimer{"lobby", 300}));
}

}  // namespace
}  // namespace vantorel
