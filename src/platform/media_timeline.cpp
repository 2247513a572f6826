/*
 * Turns a session's source id into a display name and a player's timeline into whole seconds of
 * position and length. Both functions keep no state and share only the known_sources table, and
 * the timeline arithmetic saturates instead of overflowing.
 */
#include "platform/media_timeline.hpp"

#include <algorithm>
#include <array>

#include "core/ascii.hpp"
#include "core/clock.hpp"
#include "core/unicode.hpp"

namespace vantorel {

namespace {

struct KnownSource {
    std::string_view lower;
    std::string_view shown;
};

// Compared with the lower-cased chosen piece; the first equal entry supplies the shown name.
constexpr std::array<KnownSource, 5> known_sources{{
    {"spotify", "Spotify"},
    {"firefox", "Firefox"},
    {"chrome", "Chrome"},
    {"msedge", "Edge"},
    {"vlc", "VLC"},
}};

}  // namespace

std::string media_source_name(std::string_view source_id) {
    std::string_view part = source_id;
    if (const std::size_t last = part.find_last_of("\\!"); last != std::string_view::npos) {
        part.remove_prefix(last + 1);
    }

    std::string_view chosen = part;
    std::string_view rest = part;
    // Walks the dots from the right: "vlc.exe.exe" drops both "exe" pieces and chooses "vlc"; when
    // every piece is "exe", chosen stays the whole part.
    for (;;) {
        const std::size_t dot = rest.rfind('.');
        const std::string_view piece = dot == std::string_view::npos ? rest : rest.substr(dot + 1);
        if (to_lower_ascii(piece) != "exe") {
            chosen = piece;
            break;
        }
        if (dot == std::string_view::npos) break;
        rest = rest.substr(0, dot);
    }

    // Without an underscore, find gives npos and substr keeps the whole piece.
    chosen = chosen.substr(0, chosen.find('_'));
    const std::string lower = to_lower_ascii(chosen);
    for (const KnownSource& known : known_sources) {
        if (known.lower == lower) return std::string(known.shown);
    }
    return std::string(chosen);
}

MediaTimes media_times(const MediaTimeline& timeline, std::int64_t now, bool playing,
                       std::int64_t units_per_second) {
    std::int64_t ticks = saturating_sub(timeline.position, timeline.start);
    // A last_updated of 0 counts as unknown, and a now before it adds nothing, so the position
    // never moves back.
    if (playing && timeline.last_updated && *timeline.last_updated > 0) {
        ticks = saturating_add(
            ticks, std::max<std::int64_t>(0, saturating_sub(now, *timeline.last_updated)));
    }
    const std::int64_t length_ticks =
        std::max<std::int64_t>(0, saturating_sub(timeline.end, timeline.start));
    // A units_per_second of 0 or below is taken as 1, so the divisions never divide by zero.
    const auto per_second = static_cast<std::uint64_t>(std::max<std::int64_t>(1, units_per_second));
    MediaTimes times;
    times.position = static_cast<std::uint64_t>(std::max<std::int64_t>(0, ticks)) / per_second;
    times.length = static_cast<std::uint64_t>(length_ticks) / per_second;
    // A length under one second divides to 0, meaning unknown, so the position is left unclamped;
    // at 1,000,000 per second, a length of 5,500,000 gives 5, and a position of 7 becomes 5.
    if (static_cast<std::uint64_t>(length_ticks) >= per_second) {
        times.position = std::min(times.position, times.length);
    }
    return times;
}

}  // namespace vantorel
