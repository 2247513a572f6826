#include "engine/movie_step.hpp"

#include <utility>

#include "core/clock.hpp"
#include "movies/episodes.hpp"

namespace vantorel {

namespace {

std::uint64_t end_of(const MovieNow& movie) { return saturating_add(movie.started, movie.length); }

}  // namespace

std::optional<MovieChange> step_movie(const std::optional<MovieNow>& movie, std::uint64_t now) {
    if (!movie || movie->paused_at != 0 || movie->length == 0 || now < end_of(*movie)) {
        return std::nullopt;
    }
    MovieNow moved = *movie;
    if (moved.autoplay) {
        // Each queued episode starts where the one before it ended, not now, so after the
        // program was closed for a while the queue catches up in one pass.
        while (advance_episode(moved, end_of(moved))) {
            if (now < end_of(moved)) return MovieChange{std::move(moved)};
        }
    }
    // Nothing is written during the grace period: the advances above are worked out again by
    // the next pass, from the movie as stored.
    if (now < saturating_add(end_of(moved), movie_grace_seconds)) return std::nullopt;
    return MovieChange{std::nullopt};
}

MovieStepOutcome run_movie_step(Settings& settings, SettingsStore& store, std::uint64_t now) {
    if (!step_movie(settings.movie, now)) return MovieStepOutcome::unchanged;

    const std::optional<MovieNow> seen = settings.movie;
    bool superseded = false;
    Result<Settings> stored = store.update_settings([&](Settings& current) {
        if (current.movie != seen) {
            superseded = true;
            return;
        }
        if (std::optional<MovieChange> change = step_movie(current.movie, now)) {
            current.movie = std::move(change->movie);
        }
    });
    if (!stored) return MovieStepOutcome::write_failed;
    settings = std::move(*stored);
    return superseded ? MovieStepOutcome::superseded : MovieStepOutcome::written;
}

}  // namespace vantorel
