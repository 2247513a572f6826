#pragma once
// What every media-session reader shares: the name of the application that plays, made from
// the id the system gives it, and the position and length in whole seconds, made from the
// player's timeline. Pure functions; any thread; nothing here fails or overflows, whatever
// numbers a player sends.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/media_sessions.hpp"

namespace vantorel {

// The display name of the application that owns a session, from its id:
//  1. the part after the last "\" or "!" (a folder path, a packaged application's package);
//  2. of its dot-separated pieces, the last that is not "exe" (any ASCII case); all of it when
//     every piece is "exe";
//  3. cut at its first "_";
//  4. spotify, firefox, chrome, msedge and vlc (any case) become "Spotify", "Firefox",
//     "Chrome", "Edge" and "VLC"; anything else stays as written.
// "C:\Apps\vlc.exe" gives "VLC", "Company.MusicApp_8abc!App" gives "App", "" gives "".
std::string media_source_name(std::string_view source_id);

// Every MPRIS player's bus name starts with this.
inline constexpr std::string_view mpris_bus_prefix = "org.mpris.MediaPlayer2.";

// The source id of an MPRIS player: its bus name after "org.mpris.MediaPlayer2.", without the
// ".instance…" piece that players add to tell their processes apart
// ("org.mpris.MediaPlayer2.firefox.instance_1_84" gives "firefox"). Empty for another name.
std::string mpris_source_id(std::string_view bus_name);

// Every Chromium-based browser (Chromium, Chrome, Brave, Edge, Vivaldi, Opera) registers its
// players as "chromium"; only its Identity says which product it is.
inline constexpr std::string_view chromium_source_id = "chromium";

// The display name of an MPRIS player, from its bus name and its Identity (the product name
// on its org.mpris.MediaPlayer2 interface; empty when it has none or was not asked):
//  - a player of a Chromium-based browser gets its product name from its Identity, with
//    "Google Chrome" and "Microsoft Edge" shortened to "Chrome" and "Edge" as `media_source_name`
//    names them, "Brave Browser" to "Brave", and "Chromium" when the Identity is blank;
//  - "brave" gives "Brave";
//  - every other player, `media_source_name` of its `mpris_source_id`.
std::string mpris_source_name(std::string_view bus_name, std::string_view identity);

// A player's timeline in its own units (100 ns ticks on Windows, microseconds for MPRIS).
struct MediaTimeline {
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::int64_t position = 0;
    // When the player last reported the position, on the scale of `now` below; none or 0 when
    // it does not say.
    std::optional<std::int64_t> last_updated;
};

struct MediaTimes {
    std::uint64_t position = 0;  // whole seconds
    std::uint64_t length = 0;    // whole seconds; 0 when unknown

    bool operator==(const MediaTimes&) const = default;
};

// Position and length in whole seconds (remainders dropped): the position is position − start,
// and while playing it moves on by the time since last_updated (never back); the length is
// end − start, 0 when the end lies before the start; the position is at least 0 and, for a
// length of one second or more, at most the length. `units_per_second` must be above 0.
MediaTimes media_times(const MediaTimeline& timeline, std::int64_t now, bool playing,
                       std::int64_t units_per_second);

// The JSON form: {"source", "title", "artist", "album", "playing", "position", "length"}.
void to_json(nlohmann::ordered_json& json, const MediaSession& session);

// The media_now command's reply: the compact JSON array of `sessions` (bad UTF-8 as U+FFFD).
std::string media_now_reply(const std::vector<MediaSession>& sessions);

}  // namespace vantorel
