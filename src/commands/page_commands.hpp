#pragma once
// The page's commands as the composition root wires them: the dispatcher (command_table.hpp)
// with the bodies of the settings, window, movie, status and open-programs commands.
//
//   PageCommands commands(CommandContext{store, runtime, shown, refresh_flag, idle_clock,
//                                        process_table, window_list, window, loop, clock});
//   PageRouter router(grants, [&](PageCall& call) { return commands.dispatch_command(call); });
//
// Registered here: get_settings, save_settings, restore_ready_made, export_settings,
// import_settings, status_now, idle_seconds, close_window, quit, movie_set, movie_control
// (handlers, main thread); discord_retry, discord_app_name, open_apps (tasks). The sources'
// commands are registered through table() by the composition root: Trakt (trakt_commands.hpp),
// the catalogue (catalog_commands.hpp), League (league_commands.hpp), and tabs, media sessions
// and site titles (tab_media_commands.hpp).

#include <functional>
#include <memory>
#include <string>

#include "commands/command_table.hpp"
#include "commands/page_call.hpp"
#include "commands/status_commands.hpp"
#include "core/clock.hpp"
#include "core/refresh_flag.hpp"
#include "core/task_pools.hpp"
#include "discord/status_snapshot.hpp"
#include "platform/event_loop.hpp"
#include "platform/idle_clock.hpp"
#include "platform/process_table.hpp"
#include "platform/web_window.hpp"
#include "platform/window_list.hpp"
#include "settings/settings_store.hpp"

namespace vantorel {

// What the commands work with. Every reference must outlive the PageCommands and every task it
// started (the tasks themselves do not need the PageCommands). The process table and the window
// list are read from the runtime's blocking pool, so they must be safe to use from any thread.
struct CommandContext {
    SettingsStore& settings;
    Runtime& runtime;
    ShownStatus& shown;
    RefreshFlag& refresh_flag;
    const IdleClock& idle_clock;
    const ProcessTable& process_table;
    const WindowList& window_list;
    WebWindow& window;  // the main window
    EventLoop& loop;
    Clock& clock;
    // Scheme and host of Discord's web API (tests pass a local server).
    std::string discord_api = discord_api_base;
    // Whether the tray icon shows on the desktop now; empty when the program has none.
    std::function<bool()> tray_shown = {};
};

class PageCommands {
  public:
    explicit PageCommands(CommandContext context);

    PageCommands(const PageCommands&) = delete;
    PageCommands& operator=(const PageCommands&) = delete;

    // The page's command handler; see CommandTable::dispatch_command. Main thread.
    bool dispatch_command(PageCall& call) { return m_table.dispatch_command(call); }

    // Where the sources of later work add their bodies. Main thread, before the first call.
    CommandTable& table() { return m_table; }

  private:
    void add_builtin_commands();

    CommandContext m_context;
    std::shared_ptr<StatusCommands> m_status;
    CommandTable m_table;
};

}  // namespace vantorel
