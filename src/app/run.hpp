#pragma once
// The whole life of the process: start-up, the event loop, the exit.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

#include "app/app_context.hpp"
#include "core/result.hpp"

namespace vantorel {

class Application;

// What a start other than the product's own may change (the tests' builds of the program: their
// page, version, update feed and key, how long a restart may take).
struct RunOptions {
    // Builds the configuration, on the configuration thread. Empty: the product's own, with the
    // page built into the program.
    std::function<AppContext()> context;
    // Also trusted for the update feed and downloads (ApplicationOptions).
    std::filesystem::path update_ca_file;
    // Called on the main thread right after the set-up step succeeded.
    std::function<void(Application&)> after_setup;
    // How long a restart after an update may take before it counts as hanging
    // (PlatformOptions); none: the system's own.
    std::optional<std::chrono::milliseconds> restart_watch_limit;
};

// Makes the configuration folder `folder` and the folders on its way, readable by the user
// alone, as the start does before anything reads or writes there: without a place for its
// settings the program does not run on defaults that nothing keeps. An error that names the
// folder when it cannot be made: that a file has its name (the person can move that away),
// else the system's reason. Blocking.
Result<void> make_config_folder(const std::filesystem::path& folder);

// Builds the platform's facilities (single instance, URL opener, file dialogs, updater, process
// control, start at login with "--minimized", window state), makes the configuration folder
// (make_config_folder), builds the configuration on a thread with an 8 MiB stack, settles the
// single instance (a second launch hands its folder and arguments to the running instance and
// ends here with 0), starts the engine, opens the display and runs the event loop, which runs
// the set-up step first. Main thread. Never returns: the process ends with the loop's exit
// code, or with 1 and a message on the standard error stream (on Windows also in a message box)
// when start-up fails.
[[noreturn]] void run(int argc, char** argv, RunOptions options = {});

}  // namespace vantorel
