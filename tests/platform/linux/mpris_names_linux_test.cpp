/*
 * Checks, from tables of cases, two pure functions on MPRIS bus names. mpris_source_id cuts a bus
 * name down to the player's id, and mpris_source_name turns a bus name and the player's reported
 * Identity into the name shown for it.
 */
#include "platform/linux/mpris_names_linux.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/media_timeline.hpp"

namespace vantorel {
namespace {

TEST(MprisSourceId, DropsThePrefixAndTheInstancePiece) {
    // The id is what follows "org.mpris.MediaPlayer2.", minus an ".instance…" piece. A dotted id
    // without one ("io.github.Player") stays whole, and a name outside the MPRIS prefix gives an
    // empty id.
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
    // The id feeds media_source_name, which here gives the capitalised "Spotify".
    EXPECT_EQ(media_source_name(mpris_source_id("org.mpris.MediaPlayer2.spotify")), "Spotify");
}

TEST(MprisSourceName, ChromiumBasedBrowsersAreNamedByTheirProduct) {
    struct Case {
        const char* bus_name;
        const char* identity;
        const char* expected;
    };
    // The Identity is only used when the id is exactly chromium. It is trimmed (" Vivaldi " gives
    // Vivaldi) and cut to the product ("Google Chrome" gives Chrome, "Brave Browser" gives Brave).
    // A blank Identity falls back to Chromium.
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

}  // namespace
}  // namespace vantorel
