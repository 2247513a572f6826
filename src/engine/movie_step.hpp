#pragma once
// The movie timer's step of every engine pass. Nothing outside the program tells it when a film
// or an episode ends, so each pass checks the timed movie: an item that has ended is followed
// by the queued episodes (with autoplay), each starting where the previous one ended, and 120 s
// after the last item ended the movie is cleared. Changes are written through
// `update_settings`.
//
// Engine thread. The write takes the settings store's lock; nothing else is locked here.

#include <cstdint>
#include <optional>

#include "settings/settings.hpp"
#include "settings/settings_store.hpp"

namespace vantorel {

// How long an ended movie stays in the settings before it is cleared, in seconds.
inline constexpr std::uint64_t movie_grace_seconds = 120;

// What the timer stores in place of the movie: the movie moved on, or none to clear it.
struct MovieChange {
    std::optional<MovieNow> movie;

    bool operator==(const MovieChange&) const = default;
};

// Pure: what the timer does to `movie` at `now` (Unix seconds), or none when the movie is to
// stay as it is (no movie, paused, no length, still running, or ended less than the grace
// period ago). Ends and the grace period are saturating sums, so times too large to reach are
// never reached.
std::optional<MovieChange> step_movie(const std::optional<MovieNow>& movie, std::uint64_t now);

enum class MovieStepOutcome {
    unchanged,     // nothing was due; nothing was written
    written,       // the change was stored and settings.json written
    superseded,    // the stored movie had changed since the pass's copy: left as it is
    write_failed,  // the change is in the store's memory but settings.json was not written
};

// Runs the step for the pass whose settings copy is `settings`, at `now`. The change is worked
// out again from the stored movie inside `update_settings`, and only while the stored movie is
// still the one the pass saw, so a stop, pause or seek made in between is never undone. After
// a successful write `settings` becomes the settings as stored; after a failed one it stays as
// it was (the error is not reported: the store keeps the change and a later write saves it).
// May throw what the settings store throws (LockPoisoned).
MovieStepOutcome run_movie_step(Settings& settings, SettingsStore& store, std::uint64_t now);

}  // namespace vantorel
