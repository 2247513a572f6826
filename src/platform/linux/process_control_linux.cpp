#include "platform/linux/process_control_linux.hpp"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/linux/restart_watch_linux.hpp"
#include "platform/linux/software_drawing_linux.hpp"
#include "platform/linux/tray_linux.hpp"
#include "platform/report_exception.hpp"

namespace vantorel {

namespace {

std::string system_text(int error) { return std::generic_category().message(error); }

}  // namespace

Error LinuxProcessControl::restart(const std::vector<std::string>& arguments) {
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
    const std::filesystem::path executable = m_program.executable();
    const std::optional<std::filesystem::path> previous = m_program.previous();
    if (previous) {
        // The watch takes a lock held after the exec for the new run's: this run's goes first.
        m_instance.release();
        // Unwatched when the system cannot watch: the restart itself still goes on.
        [[maybe_unused]] auto watched =
            watch_restart(executable, *previous, m_instance.lock_path(), argv.data(), envp.data(),
                          m_program.restart_watch());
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
                running->failure = run_catching(*running->work);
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

void end_process(int code) {
    LinuxTray::flush_bus();
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace vantorel
