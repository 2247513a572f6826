#pragma once
// The League of Legends kind of follow-list rule: from the League client's snapshot, the
// phase memory and the user's League options, the fill-ins (champion, queue, score, rank, last
// game, party) and either the linked status's activity or the built-in League activity.
//
// Engine thread only (it updates the engine's PhaseTimer and StartTimes). Nothing here fails;
// missing members of the snapshot only leave the fill-ins that depend on them empty. None of
// the texts it writes is translated.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.hpp"
#include "discord/activity.hpp"
#include "engine/start_times.hpp"
#include "engine/templates.hpp"
#include "league/league_source.hpp"
#include "settings/settings.hpp"

namespace vantorel {

// The key of the client's phase among the League lines: "lobby", "queue", "found", "select",
// "game", "ended", or "client" for every other phase text (compared byte for byte).
std::string_view league_phase_key(std::string_view phase);

// The nine League fill-ins, in order: champion, queue, kda, rank, lp, region, last, party, app.
// `now_seconds` decides whether the last game is recent (ended less than 6 hours ago).
std::vector<FillIn> league_fill_ins(const LeagueNow& league, const LeagueOptions& options,
                                    std::uint64_t now_seconds);

// The content of a League rule's activity (app id, label, rule id and source still empty): the
// linked status filled with the League fill-ins when `linked_status` is not null, else the
// built-in League activity. Records the phase in `phase_timer` and, while a game reports its
// time, the game's start in `start_times`.
Activity league_activity(const LeagueNow& league, const LeagueOptions& options,
                         const Status* linked_status, StartTimes& start_times,
                         PhaseTimer& phase_timer, const Clock& clock);

}  // namespace vantorel
