#pragma once
// The page's movie commands: movie_set puts a title in the movie timer (or takes it out) and
// movie_control applies one player action to it. Both run on the main thread inside the
// dispatcher and change the settings through update_settings, so the engine picks the change up
// at its next tick.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "commands/page_call.hpp"
#include "core/clock.hpp"
#include "core/result.hpp"
#include "settings/settings.hpp"
#include "settings/settings_store.hpp"

namespace vantorel {

// One player action on the timed title at `now` (Unix seconds). The position is the reference
// time (paused_at while paused, else now) minus started; the actions keep that true:
//   "seek"    position `seconds` (at most the length; 0 without seconds), paused or not;
//   "next"    the next queued episode from now, or no title when the queue is empty;
//   "pause"   paused at now, unless already paused (the first pause time stays);
//   "resume"  running again from the same position;
//   "restart" position 0, paused or not.
// Any other action (case matters), and any action without a title, changes nothing. Sums that
// would pass the largest Unix time stop there. Pure.
void apply_movie_action(std::optional<MovieNow>& movie, std::string_view action,
                        std::optional<std::uint64_t> seconds, std::uint64_t now);

// movie_set {movie?}: stores the title (a missing key or null clears it). Replies with the
// settings as stored.
Result<std::string> movie_set(SettingsStore& store, const PageCall& call);

// movie_control {action, seconds?}: applies the action under the store's lock, with the clock
// read there. The settings are saved and sent in every case, also when nothing changed.
// Replies with the settings as stored.
Result<std::string> movie_control(SettingsStore& store, const Clock& clock, const PageCall& call);

}  // namespace vantorel
