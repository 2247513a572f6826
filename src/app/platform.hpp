#pragma once
// The operating system's facilities as the application uses them, built by the composition
// root. Everything here is declared once and defined once per OS (platform_linux.cpp,
// platform_windows.cpp); the rest of the application sees only the capability interfaces of
// src/platform.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_context.hpp"
#include "core/result.hpp"
#include "platform/address_bar.hpp"
#include "platform/app_dirs.hpp"
#include "platform/autostart.hpp"
#include "platform/environment.hpp"
#include "platform/event_loop.hpp"
#include "platform/file_dialogs.hpp"
#include "platform/idle_clock.hpp"
#include "platform/ipc_connector.hpp"
#include "platform/media_sessions.hpp"
#include "platform/process_control.hpp"
#include "platform/process_table.hpp"
#include "platform/program_file.hpp"
#include "platform/single_instance.hpp"
#include "platform/tray.hpp"
#include "platform/ui_dispatcher.hpp"
#include "platform/url_opener.hpp"
#include "platform/web_window.hpp"
#include "platform/window_list.hpp"
#include "platform/window_state.hpp"

namespace vantorel {

struct PlatformOptions {
    Environment environment;
    std::string product_name;
    std::string identifier;
    // What start at login runs the program with.
    std::vector<std::string> autostart_arguments;
    // How long the program restarted after an update may take to become the running instance
    // before it counts as hanging and the old program comes back; none: the system's own.
    std::optional<std::chrono::milliseconds> restart_watch_limit{};
};

// A folder where the program writes files of its own, and their names: what interrupted
// writes leave there is removed at start (remove_stale_temporary_files).
struct OwnFiles {
    std::filesystem::path folder;
    std::vector<std::string> names;
};

// The facilities that need no display, in the order the application takes them into use:
// single instance, URL opener, start at login, window state; then posting to the main thread
// and what the engine and the commands read. Every member is set by a successful
// make_platform.
struct Platform {
    std::unique_ptr<AppDirs> dirs;
    std::unique_ptr<SingleInstance> single_instance;
    std::unique_ptr<UrlOpener> opener;
    // The running program's own executable, which an update replaces.
    std::unique_ptr<ProgramFile> program_file;
    std::unique_ptr<Autostart> autostart;
    std::unique_ptr<WindowState> window_state;
    // Work posted here runs once the event loop runs; posting works before the display is open.
    std::unique_ptr<UiDispatcher> ui;
    std::unique_ptr<ProcessTable> process_table;
    std::unique_ptr<WindowList> window_list;
    std::unique_ptr<AddressBar> address_bar;
    std::unique_ptr<MediaSessions> media;
    std::unique_ptr<IdleClock> idle_clock;
    std::unique_ptr<IpcConnector> discord;
    std::unique_ptr<ProcessStanding> process_standing;
    // Restarts the program; it gives up `single_instance` and reads `program_file`.
    std::unique_ptr<ProcessControl> process;
    // The configuration folder, the executable's and the autostart entry's, with the names of
    // the program's own files in each.
    std::vector<OwnFiles> own_files;
    // Whole files an earlier run left for a later one, removed at start by the running instance;
    // one that cannot be removed yet (still open or running) stays for a later start.
    std::vector<std::filesystem::path> leftover_files;
};

// Builds the facilities. Main thread (the thread that will run the event loop), before
// anything else of the application. An error when
// a facility has no place to live (no folder for the single-instance lock, no home folder).
Result<Platform> make_platform(const PlatformOptions& options);

// The desktop side: the event loop, the window, file dialogs and the tray. Opened once the single
// instance is settled, on the main thread, which it makes the main thread; every method is
// main-thread only.
class Desktop {
  public:
    // An error when no display can be opened.
    static Result<std::unique_ptr<Desktop>> open();
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    EventLoop& loop();

    // Creates the window (hidden), loading its files on the program's own scheme and keeping
    // the web view's local storage in its data directory. `opener` and `state` (which may be
    // null) must outlive the window.
    Result<std::unique_ptr<WebWindow>> create_window(WebWindowOptions options, UrlOpener& opener,
                                                     WindowState* state);

    // File dialogs that belong to the window made last by create_window (to no window before
    // it). What it gives stays valid for the desktop's life.
    FileDialogs& file_dialogs();

    // An error when the icon cannot be offered to the desktop at all.
    Result<std::shared_ptr<Tray>> create_tray(TrayOptions options);

    struct Parts;

  private:
    explicit Desktop(std::unique_ptr<Parts> parts);

    std::unique_ptr<Parts> m_parts;
};

// Tells the user that the program cannot start and why: `line` on the standard error stream,
// and on Windows, where a windowed program has none that anyone sees, also a message box that
// says it as sentences ("Vantorel cannot start." and `why`), which this waits for. Main thread.
void report_startup_failure(std::string_view line, std::string_view why);

}  // namespace vantorel
