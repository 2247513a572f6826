#pragma once
// Moving a timed show on to its next queued episode. Used by the engine's movie step when an
// episode ends and by the page's "next" action. Pure; safe from any thread.

#include <cstdint>

#include "settings/settings.hpp"

namespace vantorel {

// Starts the first episode of `movie.next` at `start` (Unix seconds): it leaves the queue, the
// line becomes "S{season} E{episode}", followed by " · " and the trimmed name when the name is
// not blank, `started` becomes `start` and `paused_at` 0. Every other member stays, `length`
// too: a queued episode is timed with the length of the item before it. Returns false, and
// changes nothing, when the queue is empty.
bool advance_episode(MovieNow& movie, std::uint64_t start);

}  // namespace vantorel
