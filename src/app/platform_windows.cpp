// The composition root's Windows side: the Win32 facilities of src/platform/windows, the main
// window (the page in a WebView2 web view; where the runtime is missing, or fails, a native
// window that says what it needs).

#include <cctype>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "app/platform.hpp"
#include "browsers/page_address.hpp"
#include "core/clock.hpp"
#include "i18n/translate.hpp"
#include "platform/files.hpp"
#include "platform/windows/address_bar_windows.hpp"
#include "platform/windows/app_dirs_windows.hpp"
#include "platform/windows/autostart_windows.hpp"
#include "platform/windows/desktop_windows.hpp"
#include "platform/windows/event_loop_windows.hpp"
#include "platform/windows/file_dialogs_windows.hpp"
#include "platform/windows/idle_windows.hpp"
#include "platform/windows/ipc_connector_windows.hpp"
#include "platform/windows/main_window_windows.hpp"
#include "platform/windows/media_sessions_windows.hpp"
#include "platform/windows/process_control_windows.hpp"
#include "platform/windows/process_table_windows.hpp"
#include "platform/windows/program_file_windows.hpp"
#include "platform/windows/runtime_missing_window_windows.hpp"
#include "platform/windows/single_instance_windows.hpp"
#include "platform/windows/tray_windows.hpp"
#include "platform/windows/ui_dispatcher_windows.hpp"
#include "platform/windows/url_opener_windows.hpp"
#include "platform/windows/utf16_windows.hpp"
#include "platform/windows/web_window_windows.hpp"
#include "platform/windows/webview2_runtime_windows.hpp"
#include "platform/windows/window_list_windows.hpp"
#include "shell/json_window_state.hpp"
#include "update/signed_updater.hpp"

namespace vantorel {

namespace {

// The clock the Discord transport paces its retries with; it lives as long as the process.
SystemClock discord_clock;

// The texts of the window that stands in for the web view where no runtime is installed, in the
// current language.
RuntimeMissingTexts runtime_missing_texts() {
    return RuntimeMissingTexts{
        translate("Vantorel's window needs Microsoft's WebView2 Runtime, which isn't installed on "
                  "this PC. Without the window no Discord app, status or rule can be set up, so "
                  "a first start shows nothing on Discord. Settings made before keep working: the "
                  "tray icon switches statuses, follows, turns off and pauses."),
        translate("Get WebView2"),
    };
}

// The texts where the runtime is installed but the window failed (`why`, as the window or its
// runtime words it), in the current language, the reason too.
RuntimeMissingTexts runtime_failed_texts(const std::string& why) {
    std::string reason = translate_filled(why, webview_failure_forms());
    // The message ends the reason (the system's texts end with a full stop of their own).
    while (!reason.empty() &&
           (reason.back() == '.' || std::isspace(static_cast<unsigned char>(reason.back())) != 0)) {
        reason.pop_back();
    }
    return RuntimeMissingTexts{
        translate(webview_failure_message(why), {{"reason", reason}}),
        translate("Try again"),
    };
}

}  // namespace

Result<Platform> make_platform(const PlatformOptions& options) {
    Platform platform;
    platform.dirs = std::make_unique<WindowsAppDirs>(options.identifier);
    auto config = platform.dirs->config_dir();
    if (!config) return std::move(config).error();

    auto single_instance = std::make_unique<WindowsSingleInstance>(options.identifier);

    platform.opener = std::make_unique<WindowsUrlOpener>();
    const std::filesystem::path executable = own_executable();
    auto program_file = std::make_unique<WindowsProgramFile>(executable);
    platform.autostart = std::make_unique<WindowsAutostart>(options.product_name, executable,
                                                            options.autostart_arguments);
    platform.own_files = {
        {*config, {"settings.json", "trakt.json", window_state_file_name, update_state_file_name}},
        {executable.parent_path(), {narrow(executable.filename().wstring())}},
    };
    // The installer of an update cannot remove its own file: it stays beside the program after it
    // has run, until this start (while it still runs, it is removed at a later one).
    platform.leftover_files = {executable.parent_path() / update_installer_name};
    platform.window_state = std::make_unique<JsonWindowState>(*config / window_state_file_name);
    auto ui = Win32UiDispatcher::create();
    if (!ui) return std::move(ui).error();
    platform.ui = std::move(*ui);

    platform.process_table = std::make_unique<WindowsProcessTable>();
    platform.window_list = std::make_unique<WindowsWindowList>();
    platform.address_bar = std::make_unique<WindowsAddressBar>(normalize_address);
    platform.media = std::make_unique<WindowsMediaSessions>();
    platform.idle_clock = std::make_unique<WindowsIdleClock>();
    platform.discord = std::make_unique<WindowsIpcConnector>(discord_clock);
    platform.process_standing = std::make_unique<WindowsProcessStanding>();
    platform.process = std::make_unique<WindowsProcessControl>(*single_instance, *program_file);
    platform.single_instance = std::move(single_instance);
    platform.program_file = std::move(program_file);
    return platform;
}

struct Desktop::Parts {
    std::unique_ptr<Win32EventLoop> loop;
    // Where the main window puts the native window in the web view's place when the runtime
    // fails: from the queue, never inside the runtime's own callback.
    std::unique_ptr<Win32UiDispatcher> ui;
    // Every dialogs object handed out stays alive: the page's operations hold a reference.
    std::vector<std::unique_ptr<WindowsFileDialogs>> dialogs;
};

Result<std::unique_ptr<Desktop>> Desktop::open() {
    set_up_desktop();
    auto loop = Win32EventLoop::create();
    if (!loop) return std::move(loop).error();
    auto dialogs = WindowsFileDialogs::create();
    if (!dialogs) return std::move(dialogs).error();
    auto ui = Win32UiDispatcher::create();
    if (!ui) return std::move(ui).error();
    auto parts = std::make_unique<Parts>();
    parts->loop = std::move(*loop);
    parts->ui = std::move(*ui);
    parts->dialogs.push_back(std::move(*dialogs));
    return std::unique_ptr<Desktop>(new Desktop(std::move(parts)));
}

Desktop::Desktop(std::unique_ptr<Parts> parts) : m_parts(std::move(parts)) {}

Desktop::~Desktop() = default;

EventLoop& Desktop::loop() { return *m_parts->loop; }

// The page in a WebView2 web view, on the program's own origin, keeping its place in the
// window-state file; the native window in its place where the runtime is missing or fails.
// The web view keeps its data in the local application data folder, under the name of the
// configuration folder `data_directory` lies in (the program's identifier), not in the roaming
// one: it is large and of this machine only.
Result<std::unique_ptr<WebWindow>> Desktop::create_window(WebWindowOptions options,
                                                          UrlOpener& opener, WindowState* state) {
    Win32EventLoop* loop = m_parts->loop.get();
    // The page's dialogs belong to the web view's window, which "Try again" makes anew; the
    // native window has no page. Main thread, like the windows.
    auto page_window = std::make_shared<HWND>(nullptr);
    // Kept by the main window for as long as it lives: "Try again" makes the web view anew from
    // it, long after this call has returned.
    auto make_web_view =
        [options, &opener, loop, state, page_window](
            std::function<void(const Error&)> on_failure) -> Result<std::unique_ptr<WebWindow>> {
        auto folder =
            webview_data_folder(narrow(options.data_directory.parent_path().filename().wstring()));
        if (!folder) return std::move(folder).error();
        WindowsWebWindowOptions web_view(options);
        web_view.data_directory = std::move(*folder);
        auto window = WindowsWebWindow::create(std::move(web_view), opener, *loop, state,
                                               std::move(on_failure));
        if (!window) return std::move(window).error();
        *page_window = (*window)->window();
        return std::unique_ptr<WebWindow>(std::move(*window));
    };
    auto make_native = [label = options.label, title = options.title, icon = options.icon, &opener,
                        loop, page_window](
                           const Error& why,
                           std::function<void()> try_again) -> Result<std::unique_ptr<WebWindow>> {
        *page_window = nullptr;
        RuntimeMissingWindowOptions native;
        native.label = label;
        native.title = title;
        native.icon = icon;
        // A runtime that is installed failed on its own: it is worth another try, and the
        // download page would not help.
        if (find_runtime(RuntimeRegistry{})) {
            native.texts = [reason = why.message] { return runtime_failed_texts(reason); };
            native.try_again = std::move(try_again);
        } else {
            native.texts = runtime_missing_texts;
        }
        auto window = RuntimeMissingWindow::create(std::move(native), opener, *loop);
        if (!window) return std::move(window).error();
        return std::unique_ptr<WebWindow>(std::move(*window));
    };
    auto window = MainWindow::create(options.label, make_web_view, make_native, *m_parts->ui);
    if (!window) return std::move(window).error();
    auto dialogs = WindowsFileDialogs::create([page_window] { return *page_window; });
    if (!dialogs) return std::move(dialogs).error();
    m_parts->dialogs.push_back(std::move(*dialogs));
    return std::unique_ptr<WebWindow>(std::move(*window));
}

FileDialogs& Desktop::file_dialogs() { return *m_parts->dialogs.back(); }

Result<std::shared_ptr<Tray>> Desktop::create_tray(TrayOptions options) {
    auto made = WindowsTray::create(std::move(options));
    if (!made) return std::move(made).error();
    return std::shared_ptr<Tray>(std::move(*made));
}

void report_startup_failure(std::string_view line, std::string_view why) {
    std::cerr << line << '\n';
    // A person reads sentences: "Vantorel cannot start." and the reason as one of its own.
    std::string said = "Vantorel cannot start. " + std::string(why);
    const std::size_t reason = said.size() - why.size();
    if (reason < said.size() && said[reason] >= 'a' && said[reason] <= 'z') {
        said[reason] = static_cast<char>(said[reason] - 'a' + 'A');
    }
    if (!said.ends_with('.') && !said.ends_with('!') && !said.ends_with('?')) said += '.';
    show_error_box("Vantorel", said);
}

}  // namespace vantorel
