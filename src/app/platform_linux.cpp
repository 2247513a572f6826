#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <system_error>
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

namespace {

// The running program's own file, for the autostart entry and a restart. The kernel's link
// names the file even when the program was started through a relative path or a symlink.
std::filesystem::path own_executable() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path("/proc/self/exe") : strip_deleted_mark(path.string());
}

std::string system_text(int error) { return std::generic_category().message(error); }

}  // namespace

Result<Platform> make_platform(const PlatformOptions& options) {
    // First: no other thread runs yet, and the display is not open.
    draw_without_opengl();
    Platform platform;
    platform.dirs = std::make_unique<LinuxAppDirs>(options.environment, options.identifier);
    auto config = platform.dirs->config_dir();
    if (!config) return std::move(config).error();

    auto folder = single_instance_folder(options.environment, options.identifier);
    if (!folder) return std::move(folder).error();
    platform.single_instance = std::make_unique<LinuxSingleInstance>(*folder, options.identifier);

    platform.opener = std::make_unique<LinuxUrlOpener>();
    const std::filesystem::path executable = own_executable();
    platform.program_file = std::make_unique<LinuxProgramFile>(
        executable, options.restart_watch_limit.value_or(restart_watch_limit));

    auto entry = autostart_entry_path(options.environment, options.identifier);
    if (!entry) return std::move(entry).error();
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
    platform.address_bar = std::make_unique<AtspiAddressBar>(
        options.environment, normalize_address,
        [windows = X11WindowList(options.environment)](WindowHandle window) {
            return windows.window_now(window);
        });
    platform.media = std::make_unique<MprisMediaSessions>(options.environment);
    platform.idle_clock = std::make_unique<X11IdleClock>(options.environment);
    platform.discord = std::make_unique<LinuxIpcConnector>(options.environment);
    platform.process_standing = std::make_unique<LinuxProcessStanding>();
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
    parts->dialogs.push_back(std::make_unique<GtkFileDialogs>());
    return std::unique_ptr<Desktop>(new Desktop(std::move(parts)));
}

Desktop::Desktop(std::unique_ptr<Parts> parts) : m_parts(std::move(parts)) {}

Desktop::~Desktop() = default;

EventLoop& Desktop::loop() { return *m_parts->loop; }

Result<std::unique_ptr<WebWindow>> Desktop::create_window(
    const WindowRecord& record, const std::optional<RgbaImage>& icon, PageFiles files,
    std::string page_secret, const std::filesystem::path& data_directory, UrlOpener& opener,
    WindowState* state) {
    WebWindowOptions options;
    options.label = record.label;
    options.title = record.title;
    options.width = record.width;
    options.height = record.height;
    options.min_width = record.min_width;
    options.min_height = record.min_height;
    options.decorated = record.decorated;
    options.background = record.background;
    if (icon) options.icon = *icon;
    options.files = std::move(files);
    options.start_path = record.start_path;
    options.secret = std::move(page_secret);
    options.data_directory = data_directory;
    auto window = LinuxWebWindow::create(std::move(options), opener, *m_parts->loop, state);
    if (!window) return std::move(window).error();
    m_parts->dialogs.push_back(std::make_unique<GtkFileDialogs>(window->get()));
    return std::unique_ptr<WebWindow>(std::move(*window));
}

FileDialogs& Desktop::file_dialogs() { return *m_parts->dialogs.back(); }

Result<std::shared_ptr<Tray>> Desktop::create_tray(TrayIconOptions options) {
    TrayOptions tray;
    tray.id = std::move(options.id);
    tray.title = std::move(options.title);
    if (options.icon) tray.icon = std::move(*options.icon);
    tray.tooltip = std::move(options.tooltip);
    tray.menu = std::move(options.menu);
    auto made = LinuxTray::create(std::move(tray));
    if (!made) return std::move(made).error();
    return std::shared_ptr<Tray>(std::move(*made));
}

Result<void> run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& work) {
    struct Job {
        const std::function<void()>* work;
        std::string failure;
    } job{&work, {}};
    pthread_attr_t attributes;
    if (int error = pthread_attr_init(&attributes); error != 0) return fail(system_text(error));
    int error = pthread_attr_setstacksize(&attributes, stack_bytes);
    pthread_t thread{};
    if (error == 0) {
        error = pthread_create(
            &thread, &attributes,
            [](void* data) -> void* {
                auto* running = static_cast<Job*>(data);
                // Nothing thrown may leave a thread's entry.
                try {
                    (*running->work)();
                } catch (const std::exception& failure) {
                    running->failure = failure.what();
                } catch (...) {
                    running->failure = "unknown failure";
                }
                return nullptr;
            },
            &job);
    }
    pthread_attr_destroy(&attributes);
    if (error != 0) return fail(system_text(error));
    pthread_join(thread, nullptr);
    if (!job.failure.empty()) return fail("The work on the thread failed: " + job.failure);
    return ok();
}

std::vector<std::string> process_arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

std::string working_directory() {
    std::error_code error;
    auto path = std::filesystem::current_path(error);
    return error ? std::string() : path.string();
}

Error restart_process(const Platform& platform, const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // The new run sets its drawing switches itself, as the first did; left in place they would
    // look like the user's own and reach the programs it starts.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
    environment = without_variables(environment, software_drawing_variables());
    std::vector<char*> envp;
    envp.reserve(environment.size() + 1);
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    // The file as it was found at start: after an install, the running program's own link
    // (/proc/self/exe) names the replaced program where it was kept.
    const std::filesystem::path executable = platform.program_file->executable();
    const std::optional<std::filesystem::path> previous = platform.program_file->previous();
    auto* instance = dynamic_cast<LinuxSingleInstance*>(platform.single_instance.get());
    const auto* program = dynamic_cast<const LinuxProgramFile*>(platform.program_file.get());
    if (previous && instance != nullptr) {
        // The watch takes a lock held after the exec for the new run's: this run's goes first.
        instance->release();
        // Unwatched when the system cannot watch: the restart itself still goes on.
        [[maybe_unused]] auto watched =
            watch_restart(executable, *previous, instance->lock_path(), argv.data(), envp.data(),
                          program != nullptr ? program->restart_watch() : restart_watch_limit);
    }
    ::execve(executable.c_str(), argv.data(), envp.data());
    const int error = errno;
    // The new file cannot even be loaded (another platform, not a program): the old one goes
    // back and runs again in this process.
    if (previous && put_back_previous(executable, *previous)) {
        ::execve(executable.c_str(), argv.data(), envp.data());
    }
    return fail("Cannot start Vantorel again: " + system_text(error));
}

void report_startup_failure(std::string_view message) { std::cerr << message << '\n'; }

void end_process(int code) {
    LinuxTray::flush_bus();
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace vantorel
