/*
 * Builds the Linux facilities and the desktop side. make_platform creates each Platform member
 * from the environment and the identifier, and returns an error before building the rest when the
 * configuration folder, the single-instance folder or the autostart entry's path cannot be found.
 * Desktop wraps a GTK event loop and keeps every file-dialogs object it hands out. Each
 * create_window adds dialogs bound to its new window, so file_dialogs answers for the window made
 * last. A startup failure is reported only as a line on standard error.
 */
#include <cstring>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "app/platform.hpp"
#include "browsers/page_address.hpp"
#include "platform/linux/address_bar_atspi.hpp"
#include "platform/linux/app_dirs_linux.hpp"
#include "platform/linux/autostart_linux.hpp"
#include "platform/linux/event_loop_linux.hpp"
#include "platform/linux/file_dialogs_linux.hpp"
#include "platform/linux/idle_x11.hpp"
#include "platform/linux/ipc_connector_linux.hpp"
#include "platform/linux/media_sessions_mpris.hpp"
#include "platform/linux/process_control_linux.hpp"
#include "platform/linux/process_table_linux.hpp"
#include "platform/linux/program_file_linux.hpp"
#include "platform/linux/single_instance_linux.hpp"
#include "platform/linux/software_drawing_linux.hpp"
#include "platform/linux/tray_linux.hpp"
#include "platform/linux/ui_dispatcher_linux.hpp"
#include "platform/linux/url_opener_linux.hpp"
#include "platform/linux/web_window_linux.hpp"
#include "platform/linux/window_list_x11.hpp"
#include "shell/json_window_state.hpp"
#include "update/signed_updater.hpp"

namespace vantorel {

Result<Platform> make_platform(const PlatformOptions& options) {
    // First: no other thread runs yet, and the display is not open.
    draw_without_opengl();
    Platform platform;
    platform.dirs = std::make_unique<LinuxAppDirs>(options.environment, options.identifier);
    auto config = platform.dirs->config_dir();
    // An error here discards the partly built Platform; nothing has been started yet.
    if (!config) return std::move(config).error();

    auto folder = single_instance_folder(options.environment, options.identifier);
    if (!folder) return std::move(folder).error();
    // Held in a local until the end, because process control below takes references to it and to
    // the program file; moving the owning pointers into the platform afterwards leaves those
    // references valid.
    auto single_instance = std::make_unique<LinuxSingleInstance>(*folder, options.identifier);

    platform.opener = std::make_unique<LinuxUrlOpener>();
    const std::filesystem::path executable = own_executable();
    // Without a limit in the options, the namespace-level restart_watch_limit applies.
    auto program_file = std::make_unique<LinuxProgramFile>(
        executable, options.restart_watch_limit.value_or(restart_watch_limit));

    auto entry = autostart_entry_path(options.environment, options.identifier);
    if (!entry) return std::move(entry).error();
    // Three folders: the configuration folder with its four file names, the executable's folder
    // with the executable's own name, and the autostart entry's folder with that entry's name. No
    // leftover files are listed on Linux, so that member stays empty.
    platform.own_files = {
        {*config, {"settings.json", "trakt.json", window_state_file_name, update_state_file_name}},
        {executable.parent_path(), {executable.filename().string()}},
        {entry->parent_path(), {entry->filename().string()}},
    };
    platform.autostart = std::make_unique<LinuxAutostart>(
        *entry, options.product_name, own_executable(), options.autostart_arguments);

    platform.window_state = std::make_unique<JsonWindowState>(*config / window_state_file_name);
    platform.ui = std::make_unique<GlibUiDispatcher>();

    platform.process_table = std::make_unique<LinuxProcessTable>();
    platform.window_list = std::make_unique<X11WindowList>(options.environment);
    // The lookup captures its own X11WindowList by value, so the lambda refers to no member of the
    // Platform being built.
    platform.address_bar = std::make_unique<AtspiAddressBar>(
        options.environment, normalize_address,
        [windows = X11WindowList(options.environment)](WindowHandle window) {
            return windows.window_now(window);
        });
    platform.media = std::make_unique<MprisMediaSessions>(options.environment);
    platform.idle_clock = std::make_unique<X11IdleClock>(options.environment);
    platform.discord = std::make_unique<LinuxIpcConnector>(options.environment);
    platform.process_standing = std::make_unique<LinuxProcessStanding>();
    // The last facility to be made, because it needs both of the locals above before they are
    // moved.
    platform.process = std::make_unique<LinuxProcessControl>(*single_instance, *program_file);
    platform.single_instance = std::move(single_instance);
    platform.program_file = std::move(program_file);
    return platform;
}

struct Desktop::Parts {
    std::unique_ptr<GtkEventLoop> loop;
    // Every dialogs object handed out stays alive: the page's operations hold a reference.
    std::vector<std::unique_ptr<GtkFileDialogs>> dialogs;
};

Result<std::unique_ptr<Desktop>> Desktop::open() {
    auto loop = GtkEventLoop::create();
    if (!loop) return std::move(loop).error();
    auto parts = std::make_unique<Parts>();
    parts->loop = std::move(*loop);
    // These first dialogs belong to no window; file_dialogs returns them until a window is
    // created.
    parts->dialogs.push_back(std::make_unique<GtkFileDialogs>());
    // The constructor is private, so make_unique cannot reach it and plain new is used.
    return std::unique_ptr<Desktop>(new Desktop(std::move(parts)));
}

Desktop::Desktop(std::unique_ptr<Parts> parts) : m_parts(std::move(parts)) {}

Desktop::~Desktop() = default;

EventLoop& Desktop::loop() { return *m_parts->loop; }

Result<std::unique_ptr<WebWindow>> Desktop::create_window(WebWindowOptions options,
                                                          UrlOpener& opener, WindowState* state) {
    auto window = LinuxWebWindow::create(std::move(options), opener, *m_parts->loop, state);
    if (!window) return std::move(window).error();
    // Earlier dialogs are kept rather than replaced, because the page's operations may still hold
    // references to them.
    m_parts->dialogs.push_back(std::make_unique<GtkFileDialogs>(window->get()));
    return std::unique_ptr<WebWindow>(std::move(*window));
}

// Never empty: open pushes one dialogs object before the Desktop exists.
FileDialogs& Desktop::file_dialogs() { return *m_parts->dialogs.back(); }

Result<std::shared_ptr<Tray>> Desktop::create_tray(TrayOptions options) {
    auto made = LinuxTray::create(std::move(options));
    if (!made) return std::move(made).error();
    return std::shared_ptr<Tray>(std::move(*made));
}

// The reason is unused here; Linux shows no message box, only the line.
void report_startup_failure(std::string_view line, std::string_view) { std::cerr << line << '\n'; }

}  // namespace vantorel
