#pragma once
// What every media-session reader shares: the name of the application that plays, made from
// the id the system gives it, and the position and length in whole seconds, made from the
// player's timeline. Pure functions; any thread; nothing here fails or overflows, whatever
// numbers a player sends.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

}  // namespace vantorel
