#pragma once
// The page's three League commands: `league_now` (the client's snapshot), `league_chat_get`
// (the user's chat availability and status message) and `league_chat_set` (change them). Each
// reads a fresh process table of its own and finds the client afresh. `league_now` and
// `league_chat_get` never fail: a client that is not running or does not answer gives null.
// `league_chat_set` fails with a translated text the page shows.
//
// Threads: the reply functions block for the client's requests, so the command bodies run them
// on the runtime's blocking pool. No state is kept between calls.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "commands/command_table.hpp"
#include "core/result.hpp"
#include "core/task_pools.hpp"
#include "league/league_snapshot.hpp"
#include "platform/process_table.hpp"

namespace vantorel {

// The snapshot as the page gets it: "phase", "queue", "championId", "champion", "party"
// ([members, size] or null), "tier", "division", "lp", "icon", "riotId" ([name, tag]),
// "region", "lastGame" (object or null), "gameTime" (or null), "kda" ([k, d, a] or null).
nlohmann::ordered_json league_now_to_json(const LeagueNow& now);

// The replies as compact JSON, or the error text.
Result<std::string> league_now_reply(League& league, const ProcessTable& processes);
Result<std::string> league_chat_get_reply(const League& league, const ProcessTable& processes);
// Availability, when given, must be one of "chat", "away", "dnd", "mobile", "offline" (checked
// before the client is looked for); the body sent holds "availability" and "statusMessage" only
// for what was given.
Result<std::string> league_chat_set_reply(const League& league, const ProcessTable& processes,
                                          const std::optional<std::string>& message,
                                          const std::optional<std::string>& availability);

// Gives the three commands their bodies. Main thread, before the page's first call. `runtime`,
// `league` and `processes` must outlive every task the commands start.
Result<void> add_league_commands(CommandTable& table, Runtime& runtime, League& league,
                                 const ProcessTable& processes);

}  // namespace vantorel
