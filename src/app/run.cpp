#include "app/run.hpp"

#include <chrono>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/app_context.hpp"
#include "app/application.hpp"
#include "app/embedded_files.hpp"
#include "app/platform.hpp"
#include "core/utf8.hpp"
#include "platform/files.hpp"

namespace vantorel {

namespace {

constexpr std::size_t configuration_stack_bytes = 8 * 1024 * 1024;

// A start-up failure: the user is told why and the process ends. The standard error stream
// gets `what` followed by ": " and the error's text.
[[noreturn]] void fatal_stop(std::string_view what, const Error& error) {
    report_startup_failure(std::string(what) + ": " + error.message, error.message);
    end_process(1);
}

[[noreturn]] void fatal_stop(const Error& error) {
    report_startup_failure(error.message, error.message);
    end_process(1);
}

// What interrupted saves, downloads and installs of an earlier run left in the program's own
// folders. Only files from before this start: the running instance is the only writer, and
// nothing of this run has been written yet.
void remove_leftovers(const Platform& platform, std::chrono::system_clock::time_point started) {
    for (const auto& own : platform.own_files) {
        // A folder that cannot be read keeps its files for a later start.
        [[maybe_unused]] auto removed =
            remove_stale_temporary_files(own.folder, own.names, started);
    }
    for (const auto& file : platform.leftover_files) {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
    }
}

}  // namespace

Result<void> make_config_folder(const std::filesystem::path& folder) {
    const auto made = create_private_directories(folder);
    if (made) return ok();
    const std::string name =
        "Vantorel's settings folder " + utf8::from_path(folder) + " cannot be made";
    std::error_code ignored;
    // Something that is no folder has the folder's name: the system's reason ("The directory
    // name is invalid", "Not a directory") would not say what is in the way.
    if (std::filesystem::exists(std::filesystem::symlink_status(folder, ignored)) &&
        !std::filesystem::is_directory(folder, ignored)) {
        return fail(name +
                    ": a file has that name. Move or rename that file, then start Vantorel again");
    }
    return fail(name + ": " + made.error().message);
}

void run(int argc, char** argv, RunOptions options) {
    const auto start_time = std::chrono::system_clock::now();
    const std::vector<std::string> arguments = process_arguments(argc, argv);

    auto platform = make_platform(PlatformOptions{process_environment(),
                                                  product_name,
                                                  product_identifier,
                                                  {minimized_argument},
                                                  options.restart_watch_limit});
    if (!platform) fatal_stop("error while running Vantorel", platform.error());
    if (auto config = platform->dirs->config_dir(); !config) {
        fatal_stop("error while running Vantorel", config.error());
    } else if (auto made = make_config_folder(*config); !made) {
        fatal_stop("error while running Vantorel", made.error());
    }

    std::optional<AppContext> context;
    auto built = run_on_thread_with_stack(configuration_stack_bytes, [&context, &options] {
        context = options.context ? options.context() : app_context(embedded_page_files());
    });
    if (!built) fatal_stop("unable to create thread with 8MiB stack", built.error());

    // A later launch only hands over: no window, tray icon or engine exists in it.
    Application* application = nullptr;
    auto role = platform->single_instance->claim(Handover{working_directory(), arguments},
                                                 [&application](Handover launch) {
                                                     if (application != nullptr)
                                                         application->on_second_instance(launch);
                                                 });
    if (!role) fatal_stop("error while running Vantorel", role.error());
    if (*role != InstanceRole::first) end_process(0);
    // An update whose restart lost its watch half-way is seen through first: the program that
    // is put back runs instead of this one.
    if (platform->program_file->finish_interrupted_update()) {
        fatal_stop(platform->process->restart(arguments));
    }
    // Holding the lock, this run is the one that has started: the program that an update
    // replaced, kept beside it until now, goes too.
    remove_leftovers(*platform, start_time);

    ApplicationOptions application_options{arguments};
    application_options.update_ca_file = options.update_ca_file;
    Application app(std::move(*context), *platform, std::move(application_options));
    application = &app;
    if (auto started = app.start_engine(); !started) fatal_stop(started.error());

    auto desktop = Desktop::open();
    if (!desktop) fatal_stop("error while running Vantorel", desktop.error());
    // The first thing the loop does.
    platform->ui->post([&app, &desktop = **desktop, &options] {
        try {
            if (auto set_up = app.setup_app(desktop); !set_up) {
                fatal_stop("Failed to setup app", set_up.error());
            }
            if (options.after_setup) options.after_setup(app);
        } catch (const std::exception& failure) {
            fatal_stop("Failed to setup app", fail(failure.what()));
        }
    });
    const int code = (*desktop)->loop().run();

    if (app.restart_requested()) {
        // The lock and the hand-over socket are let go or closed on exec, so the new run takes
        // them over.
        fatal_stop(platform->process->restart(arguments));
    }
    end_process(code);
}

}  // namespace vantorel
