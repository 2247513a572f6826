/*
 * Pins down how media sessions are named and timed from what a player reports. media_source_name
 * turns an app id, executable path or package id into a display name, and mpris_source_id cuts an
 * MPRIS bus name down to the id that media_source_name takes, as the Spotify check shows.
 * mpris_source_name names a player from its bus name and consults its Identity only for
 * Chromium-based browsers. media_times turns a timeline in ticks into whole seconds of position
 * and length.
 */
#include "media/media_timeline.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace vantorel {
namespace {

TEST(MediaSourceName, TakesTheProgramPartOfTheId) {
    // The last path piece is kept and a trailing .exe is dropped in any case. A package id yields
    // the part after "!", or else the part between the last dot and the underscore. Some programs
    // get a fixed spelling such as VLC or Firefox, while a bare "exe", "exe.EXE" and the empty id
    // come back unchanged.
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

TEST(MprisSourceId, DropsThePrefixAndTheInstancePiece) {
    // The "org.mpris.MediaPlayer2." prefix goes, then a last piece starting with "instance" goes,
    // with or without an underscore after it; other dotted pieces stay, and a name without the
    // prefix gives an empty id.
    const std::pair<std::string, std::string> cases[] = {
        {"org.mpris.MediaPlayer2.vlc", "vlc"},
        {"org.mpris.MediaPlayer2.firefox.instance_1_84", "firefox"},
        {"org.mpris.MediaPlayer2.chromium.instance12345", "chromium"},
        {"org.mpris.MediaPlayer2.mpv.instance42", "mpv"},
        {"org.mpris.MediaPlayer2.io.github.Player", "io.github.Player"},
        {"org.mpris.MediaPlayer2.", ""},
        {"org.freedesktop.DBus", ""},
    };
    for (const auto& [bus_name, id] : cases) {
        SCOPED_TRACE(bus_name);
        EXPECT_EQ(mpris_source_id(bus_name), id);
    }
    EXPECT_EQ(media_source_name(mpris_source_id("org.mpris.MediaPlayer2.spotify")), "Spotify");
}

TEST(MprisSourceName, ChromiumBasedBrowsersAreNamedByTheirProduct) {
    struct Case {
        const char* bus_name;
        const char* identity;
        const char* expected;
    };
    // The Identity is trimmed, and a product word in it wins, so "Brave Browser" gives Brave and
    // "Google Chrome" gives Chrome; a blank Identity falls back to the bus-derived name, and
    // "chromiumfork" shows that only the exact id chromium consults it.
    const Case cases[] = {
        // Every Chromium-based browser registers as "chromium"; its Identity tells which.
        {"org.mpris.MediaPlayer2.chromium.instance5188", "Chromium", "Chromium"},
        {"org.mpris.MediaPlayer2.chromium.instance5188", "Brave", "Brave"},
        {"org.mpris.MediaPlayer2.chromium.instance5188", "Brave Browser", "Brave"},
        {"org.mpris.MediaPlayer2.chromium.instance5188", "Google Chrome", "Chrome"},
        {"org.mpris.MediaPlayer2.chromium.instance5188", "Microsoft Edge", "Edge"},
        {"org.mpris.MediaPlayer2.chromium.instance5188", " Vivaldi ", "Vivaldi"},
        {"org.mpris.MediaPlayer2.chromium.instance5188", "", "Chromium"},
        {"org.mpris.MediaPlayer2.chromium.instance5188", " \t", "Chromium"},
        {"org.mpris.MediaPlayer2.chromium", "Chromium", "Chromium"},
        {"org.mpris.MediaPlayer2.brave.instance77", "", "Brave"},
        {"org.mpris.MediaPlayer2.brave", "Brave", "Brave"},
        // Other players keep the names their bus names give, whatever they call themselves.
        {"org.mpris.MediaPlayer2.vlc", "VLC media player", "VLC"},
        {"org.mpris.MediaPlayer2.firefox.instance_1_84", "Mozilla Firefox", "Firefox"},
        {"org.mpris.MediaPlayer2.spotify", "", "Spotify"},
        {"org.mpris.MediaPlayer2.mpv", "mpv", "mpv"},
        {"org.mpris.MediaPlayer2.chromiumfork", "Brave", "chromiumfork"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.bus_name) + " / " + c.identity);
        EXPECT_EQ(mpris_source_name(c.bus_name, c.identity), c.expected);
    }
}

TEST(MediaTimes, FollowsTheTimelineAndNeverOverflows) {
    constexpr std::int64_t tick = 10'000'000;  // 100 ns ticks per second
    constexpr std::int64_t big = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t small = std::numeric_limits<std::int64_t>::min();
    struct Case {
        const char* what;
        MediaTimeline timeline;
        std::int64_t now;
        bool playing;
        MediaTimes expected;
    };
    // Each timeline gives start, end, position and an optional last update, all in ticks. Length
    // is end minus start, and position counts from start. In the first case 60 s plus the 30 s
    // between the update at 1000 s and now at 1030 s gives 90, and the length is 300.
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
        SCOPED_TRACE(c.what);
        // A position past a known length is held at the length, and a zero length puts no cap on
        // it. 59,999,999 ticks truncate to 5 s, an update after now or at 0 adds no play time, and
        // differences beyond int64 saturate instead of wrapping.
        EXPECT_EQ(media_times(c.timeline, c.now, c.playing, tick), c.expected);
    }
}

// Same expectations as in media_now_test: sessions in order, the invalid byte replaced, and an
// empty list written as [].
TEST(MediaNowReply, WritesEverySessionInOrder) {
    const std::vector<MediaSession> sessions = {
        {"VLC", "Song", "Artist", "Album", true, 12, 240},
        {"mpv", "Bad \xff", "", "", false, 0, 0},
    };
    EXPECT_EQ(media_now_reply(sessions),
              R"([{"source":"VLC","title":"Song","artist":"Artist","album":"Album","playing":true,)"
              R"("position":12,"length":240},{"source":"mpv","title":"Bad )"
              "\xef\xbf\xbd"
              R"(","artist":"","album":"","playing":false,"position":0,"length":0}])");
    EXPECT_EQ(media_now_reply({}), "[]");
}

}  // namespace
}  // namespace vantorel
