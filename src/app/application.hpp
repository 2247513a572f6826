#pragma once
// The composition root: every service of the program, built once and wired by reference. The
// application owns the settings store, the status snapshot, the refresh flag, the runtime, the
// engine, the main window with the page's bridge and commands, and the tray icon; the platform
// and the desktop (platform.hpp) are lent to it by `run`.
//
// Threads: everything here is main-thread only. The engine thread, once started,
// uses the store, the snapshot, the flag, the sources and the platform's facilities until the
// process ends, so an Application whose engine runs is never destroyed: the process ends
// around it (end_process).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_context.hpp"
#include "app/platform.hpp"
#include "browsers/browser_tabs.hpp"
#include "browsers/page_images.hpp"
#include "commands/command_table.hpp"
#include "commands/status_commands.hpp"
#include "core/clock.hpp"
#include "core/refresh_flag.hpp"
#include "core/task_pools.hpp"
#include "discord/status_snapshot.hpp"
#include "engine/engine.hpp"
#include "league/league_snapshot.hpp"
#include "movies/catalog.hpp"
#include "settings/settings_store.hpp"
#include "shell/page_bridge.hpp"
#include "shell/page_router.hpp"
#include "trakt/trakt_service.hpp"
#include "tray/tray_menu.hpp"
#include "update/signed_updater.hpp"

namespace vantorel {

// Pure: whether the window stays hidden at start: one of the arguments (the program path
// included) is exactly "--minimized", byte for byte.
bool starts_minimized(const std::vector<std::string>& arguments);

struct ApplicationOptions {
    // The process's arguments, the program path first.
    std::vector<std::string> arguments;
    // Scheme and host of Discord's web API (tests pass a local server).
    std::string discord_api = discord_api_base;
    // Also trusted for the update feed and downloads, besides the system's certificates
    // (tests' own servers). Empty: the system's alone.
    std::filesystem::path update_ca_file = {};
    // Scheme and host of Trakt's API and of the movie catalogue (tests pass local servers).
    std::string trakt_api = std::string(trakt_api_base);
    std::string catalog_api = std::string(catalog_base);
};

class Application {
  public:
    // `platform` must outlive the application. Builds the services; starts nothing and shows
    // nothing.
    Application(AppContext context, Platform& platform, ApplicationOptions options);

    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Starts the engine thread, once; later calls start nothing. The engine needs no desktop:
    // it starts before the display is opened, so Discord hears from the program as early as
    // it can. What it publishes before the tray icon and the window exist waits for them on
    // the main thread (the tooltip) or is asked for by the page when it loads (the events).
    // The error "failed to spawn thread" when the system refuses the thread.
    Result<void> start_engine();

    // Creates the hidden main window "main" with its page, the page's bridge (shell
    // operations by the grants, everything else to the commands) and the close handler. The
    // set-up step calls it; later calls do nothing. `desktop` must outlive the application.
    // The error says why the window cannot be made, or names the page command left without a
    // body, or the shell operation given a second handler or granted without any
    // (add_page_commands, add_shell_operations): the program does not start with such a
    // mistake.
    Result<void> open_main_window(Desktop& desktop);

    // The set-up step, once, when the event loop starts: the tray icon "main" with its menu
    // and the latest tooltip, the engine thread (start_engine), the main window
    // (open_main_window), the tray's click and menu handlers, and a last try at quit to save a
    // change that could not be saved; then the window is shown unless the process was started
    // with "--minimized". An error when the icon, the engine thread or the window cannot be
    // made, or a command or granted operation has nothing to carry it out, or an operation has
    // two handlers (open_main_window); a later call finishes what is left.
    Result<void> setup_app(Desktop& desktop);

    // Unminimise, show and focus the main window; nothing before it exists.
    void show_main_window();

    // A close request for the main window: hidden while closeToTray is on and the tray icon
    // shows (the application goes on with its tray icon), otherwise closed, which ends the
    // application with 0.
    CloseDecision on_window_event();

    // A later launch of the program: shows the main window. Its arguments and folder are not
    // looked at ("--minimized" on a second launch shows the window all the same).
    void on_second_instance(const Handover& launch);

    // Whether the page asked for a restart before the event loop ended.
    bool restart_requested() const { return m_restart_requested; }

    SettingsStore& settings() { return m_store; }
    WebWindow* main_window() { return m_window.get(); }
    // The page's calls go through it once the main window is open; null before.
    PageRouter* router() { return m_router.get(); }

  private:
    // Whether the tray icon shows on the desktop now. Main thread.
    bool tray_shown() const;
    void emit_to_page(std::string event, std::string payload_json);
    // The engine's latest tooltip; the icon shows it with what the settings store adds.
    void show_tooltip(std::string tooltip);
    // The icon's tooltip now. Main thread.
    std::string tray_tooltip_now() const;

    AppContext m_context;
    Platform& m_platform;
    ApplicationOptions m_options;

    SystemClock m_clock;
    RefreshFlag m_refresh_flag;
    MainTray m_main_tray;
    ShownStatus m_shown;
    SettingsStore m_store;
    League m_league;
    WindowBrowserTabs m_tabs;
    WebPageImages m_page_images;
    TraktService m_trakt;
    MovieCatalog m_catalog;
    PresenceEngine m_engine;

    // Main thread only, from here on.
    Desktop* m_desktop = nullptr;
    // What the page signs its calls with, for this run.
    std::string m_page_secret = make_page_secret();
    std::unique_ptr<WebWindow> m_window;
    std::unique_ptr<CommandTable> m_commands;
    std::unique_ptr<PageRouter> m_router;
    std::unique_ptr<SignedUpdater> m_updater;
    std::shared_ptr<Tray> m_tray;
    std::optional<std::string> m_tooltip;  // the engine's latest, for a tray made after it
    bool m_settings_unsaved = false;       // the store's has_unsaved_change, as last told
    bool m_set_up = false;
    bool m_show_when_set_up = false;
    bool m_restart_requested = false;

    // Last, so it is destroyed first: its destructor still runs the tasks already queued, and
    // those use the services, the commands, the updater and the window above.
    Runtime m_runtime;
};

}  // namespace vantorel
