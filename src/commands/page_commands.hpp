#pragma once
// Every page command's body, given to the dispatcher (command_table.hpp) in one call by the
// composition root:
//
//   CommandTable commands(runtime);
//   if (auto added = add_page_commands(commands, CommandParts{...}); !added) fail start-up;
//   PageRouter router(grants, [&](PageCall& call) { return commands.dispatch_command(call); });
//
// The bodies by area: settings, window and idle time (settings_commands.hpp), the movie timer
// (movie_commands.hpp), the Discord status (status_commands.hpp), the open programs
// (open_apps), tabs, site titles and media sessions (tab_media_commands.hpp), Trakt
// (trakt_commands.hpp), the catalogue (catalog_commands.hpp) and League
// (league_commands.hpp).

#include <functional>
#include <string>

#include "commands/command_table.hpp"
#include "commands/status_commands.hpp"
#include "core/clock.hpp"
#include "core/refresh_flag.hpp"
#include "core/result.hpp"
#include "core/task_pools.hpp"
#include "discord/status_snapshot.hpp"
#include "league/league_snapshot.hpp"
#include "movies/catalog.hpp"
#include "platform/event_loop.hpp"
#include "platform/idle_clock.hpp"
#include "platform/media_sessions.hpp"
#include "platform/process_table.hpp"
#include "platform/web_window.hpp"
#include "platform/window_list.hpp"
#include "settings/settings_store.hpp"
#include "trakt/trakt_service.hpp"

namespace vantorel {

// What the commands work with. Every reference must outlive the command table and every task it
// started. The process table, the window list, the media sessions and the sources are read
// from the runtime's pools, so they must be safe to use from any thread.
struct CommandParts {
    SettingsStore& settings;
    Runtime& runtime;
    ShownStatus& shown;
    RefreshFlag& refresh_flag;
    const IdleClock& idle_clock;
    const ProcessTable& process_table;
    const WindowList& window_list;
    const MediaSessions& media;
    WebWindow& window;  // the main window
    EventLoop& loop;
    Clock& clock;
    TraktService& trakt;
    const MovieCatalog& catalog;
    League& league;
    // Scheme and host of Discord's web API (tests pass a local server).
    std::string discord_api = discord_api_base;
    // Whether the tray icon shows on the desktop now; empty when the program has none.
    std::function<bool()> tray_shown = {};
};

// Gives each of the 27 commands its body, then checks that none is left without one. Main
// thread, on a table that has no body yet, before the page's first call. An error when a body
// is refused (command_table.hpp: "{name} already has a body" and the like) or a command has
// none ("The page command {name} has no body"): a mistake in the program, which must not
// start with it.
Result<void> add_page_commands(CommandTable& table, CommandParts parts);

}  // namespace vantorel
