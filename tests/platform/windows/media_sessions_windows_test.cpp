#include "platform/windows/media_sessions_windows.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>

namespace vantorel {
namespace {

using namespace std::chrono_literals;

constexpr std::int64_t second = 10'000'000;  // 100 ns ticks
// 2024-03-01 00:00:00 UTC in ticks since 1601.
constexpr std::int64_t a_day_in_2024 = unix_epoch_ticks + std::int64_t{1'709'251'200} * second;

TEST(TicksFromSystemTime, NeverBeforeNineteenSeventyNorPastTheRange) {
    struct Case {
        const char* what;
        std::uint64_t file_time;
        std::int64_t expected;
    };
    const Case cases[] = {
        {"a clock in 2024", static_cast<std::uint64_t>(a_day_in_2024), a_day_in_2024},
        {"the epoch itself", static_cast<std::uint64_t>(unix_epoch_ticks), unix_epoch_ticks},
        {"a clock set to 1969", static_cast<std::uint64_t>(unix_epoch_ticks - second),
         unix_epoch_ticks},
        {"a clock at 1601", 0, unix_epoch_ticks},
        {"beyond int64", std::numeric_limits<std::uint64_t>::max(),
         std::numeric_limits<std::int64_t>::max()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ticks_from_system_time(c.file_time), c.expected);
    }
    EXPECT_GT(now_ticks(), a_day_in_2024);
}

TEST(SessionTimes, ReadsTheTimelineInTicksAndCountsWhatCannotBeReadAsZero) {
    const std::int64_t now = a_day_in_2024;
    struct Case {
        const char* what;
        std::optional<TimelineReads> timeline;
        bool playing;
        MediaTimes expected;
    };
    const Case cases[] = {
        {"playing, updated 30 s ago at 60 s",
         TimelineReads{0, 300 * second, 60 * second, now - 30 * second},
         true,
         {90, 300}},
        {"paused, updated 30 s ago at 60 s",
         TimelineReads{0, 300 * second, 60 * second, now - 30 * second},
         false,
         {60, 300}},
        {"no timeline at all", std::nullopt, true, {0, 0}},
        {"last update unreadable: not moved on",
         TimelineReads{0, 300 * second, 60 * second, std::nullopt},
         true,
         {60, 300}},
        {"start unreadable counts as 0",
         TimelineReads{std::nullopt, 300 * second, 60 * second, now},
         true,
         {60, 300}},
        {"end unreadable: no length",
         TimelineReads{0, std::nullopt, 230 * second, now},
         true,
         {230, 0}},
        {"position unreadable counts as 0",
         TimelineReads{0, 300 * second, std::nullopt, now},
         false,
         {0, 300}},
        {"a timeline that does not start at 0",
         TimelineReads{10 * second, 110 * second, 40 * second, now},
         false,
         {30, 100}},
        {"past the end stops at the length",
         TimelineReads{0, 200 * second, 170 * second, now - 60 * second},
         true,
         {200, 200}},
        {"whole seconds only", TimelineReads{0, 0, 59'999'999, std::nullopt}, false, {5, 0}},
        {"an update stamped in the future does not go back",
         TimelineReads{0, 300 * second, 60 * second, now + 100 * second},
         true,
         {60, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(session_times(c.timeline, c.playing, now), c.expected);
    }
}

// Wine has no Windows.Media.Control: the class is not registered, and neither a library of
// that name nor Wine's own Windows.Media.dll serves it. Only a real Windows 10 1809 or later
// with a player running (Spotify, a browser playing a video, the Media Player) shows real
// sessions; there, media_now with a song playing should list it with its title, artist and a
// position that moves on.
TEST(WindowsMediaSessions, ClassMissingGivesNoSessionsAndNoWait) {
    const auto started = std::chrono::steady_clock::now();
    const WindowsMediaSessions sessions(10s);
    EXPECT_TRUE(sessions.read_media_sessions().empty());
    EXPECT_TRUE(sessions.read_media_sessions().empty());
    // Missing is known at once: nothing waits for the limit.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 9s);
}

}  // namespace
}  // namespace vantorel
