/*
 * Moves the first queued episode into the current show: it builds the episode's display line,
 * restarts its clock at start and clears any pause.
 */
#include "movies/episodes.hpp"

#include <string>

#include "core/unicode.hpp"

namespace vantorel {

bool advance_episode(MovieNow& movie, std::uint64_t start) {
    if (movie.next.empty()) return false;
    Episode episode = std::move(movie.next.front());
    movie.next.erase(movie.next.begin());

    std::string line =
        "S" + std::to_string(episode.season) + " E" + std::to_string(episode.episode);
    const std::string_view name = trim_view(episode.name);
    if (!name.empty()) {
        // Season 2, episode 5, name " Pilot " gives "S2 E5 · Pilot"; a blank name gives just "S2
        // E5".
        line += " \u00b7 ";
        line += name;
    }
    movie.line = std::move(line);
    movie.started = start;
    movie.paused_at = 0;
    return true;
}

}  // namespace vantorel
