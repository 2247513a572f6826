/*
 * Table tests for two functions. media_source_name turns a player id into a display name.
 * media_times turns a timeline kept in 100 ns ticks, the current time and the play state into
 * whole-second position and length.
 */
#include "platform/media_timeline.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace vantorel {
namespace {

TEST(MediaSourceName, TakesTheProgramPartOfTheId) {
    // Per the cases, a trailing .exe is dropped in any letter case unless nothing would be left,
    // and a path prefix is dropped. Some ids get fixed names, such as VLC, Edge and Firefox, while
    // chromium and mpv pass through unchanged. A package id gives the part after "!" or else the
    // part between the first "." and "_".
    const std::pair<std::string, std::string> cases[] = {
        {"Spotify.exe", "Spotify"},
        {"C:\\Apps\\Player\\vlc.exe", "VLC"},
        {"MSEdge", "Edge"},
        {"Company.MusicApp_8abc!App", "App"},
        {"Company.MusicApp_8abc", "MusicApp"},
        {"tool.EXE", "tool"},
        {"exe", "exe"},
        {"exe.EXE", "exe.EXE"},
        {"", ""},
        {"firefox", "Firefox"},
        {"chromium", "chromium"},
        {"mpv", "mpv"},
    };
    for (const auto& [id, name] : cases) {
        SCOPED_TRACE(id);
        EXPECT_EQ(media_source_name(id), name);
    }
}

TEST(MediaTimes, FollowsTheTimelineAndNeverOverflows) {
    constexpr std::int64_t tick = 10'000'000;  // 100 ns ticks per second
    constexpr std::int64_t big = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t small = std::numeric_limits<std::int64_t>::min();
    struct Case {
        const char* what;
        // The cases read each timeline as start, end, position and last update, all in ticks.
        MediaTimeline timeline;
        std::int64_t now;
        bool playing;
        MediaTimes expected;
    };
    // The expected pair is position and length in whole seconds, both measured from the start. For
    // example, the first case gives 60 s plus 1030 − 1000 = 30 s elapsed, which is 90, and a
    // length of 300 − 0 = 300. A last update of 0 or later than now adds nothing. An end at or
    // before the start gives length 0 and leaves the position unclamped. 59,999,999 ticks
    // truncates to 5.
    const Case cases[] = {
        {"playing moves on since the update",
         {0, 300 * tick, 60 * tick, 1000 * tick},
         1030 * tick,
         true,
         {90, 300}},
        {"paused does not", {0, 300 * tick, 60 * tick, 1000 * tick}, 1030 * tick, false, {60, 300}},
        {"past the end stops at the length",
         {0, 200 * tick, 230 * tick, std::nullopt},
         0,
         true,
         {200, 200}},
        {"unknown length keeps the position", {0, 0, 230 * tick, std::nullopt}, 0, true, {230, 0}},
        {"position before the start",
         {50 * tick, 100 * tick, 10 * tick, std::nullopt},
         0,
         false,
         {0, 50}},
        {"end before the start",
         {100 * tick, 50 * tick, 120 * tick, std::nullopt},
         0,
         false,
         {20, 0}},
        {"whole seconds only", {0, 0, 59'999'999, std::nullopt}, 0, false, {5, 0}},
        {"an update in the future does not go back",
         {0, 300 * tick, 60 * tick, 2000 * tick},
         1000 * tick,
         true,
         {60, 300}},
        {"last update 0 counts as unknown",
         {0, 300 * tick, 60 * tick, 0},
         1000 * tick,
         true,
         {60, 300}},
        {"extreme numbers saturate",
         {small, big, big, 1},
         big,
         true,
         {static_cast<std::uint64_t>(big) / tick, static_cast<std::uint64_t>(big) / tick}},
        {"extreme negative numbers", {big, small, small, small}, big, true, {0, 0}},
    };
    for (const Case& c : cases) {
        // Labels any failure with the case description so a failing row can be identified.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(media_times(c.timeline, c.now, c.playing, tick), c.expected);
    }
}

}  // namespace
}  // namespace vantorel
