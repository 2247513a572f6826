#pragma once
// The page's Trakt commands on the dispatcher: trakt_logged_in (a handler: it only reads
// trakt.json) and trakt_login_start, trakt_login_poll {deviceCode}, trakt_logout and
// trakt_watching (tasks whose network waits run on the runtime's blocking pool).

#include "commands/command_table.hpp"
#include "core/task_pools.hpp"
#include "trakt/trakt_service.hpp"

namespace vantorel {

// Main thread, before the page's first call. `trakt` and `runtime` must outlive every task the
// commands start. An error when one of the names already has a body.
Result<void> add_trakt_commands(CommandTable& table, Runtime& runtime, TraktService& trakt);

}  // namespace vantorel
