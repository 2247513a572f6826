#include "platform/windows/process_control_windows.hpp"

#include "platform/windows/win32_windows.hpp"

#include <process.h>
#include <shellapi.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/files.hpp"
#include "platform/report_exception.hpp"
#include "platform/windows/command_line_windows.hpp"
#include "platform/windows/tray_windows.hpp"
#include "platform/windows/utf16_windows.hpp"

namespace vantorel {

Result<void> run_update_installer(const std::filesystem::path& installer,
                                  const std::vector<std::string>& arguments) {
    std::vector<std::string> installer_arguments = {"/S", "/RESTART", "--"};
    installer_arguments.insert(installer_arguments.end(), arguments.begin(), arguments.end());
    std::wstring line = command_line(installer, installer_arguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(installer.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &started)) {
        return fail("Cannot start the update's installer: " +
                    os_error_text(static_cast<int>(GetLastError())));
    }
    // The installed program shows its window itself: this one gives it the right to.
    AllowSetForegroundWindow(started.dwProcessId);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return ok();
}

Error WindowsProcessControl::restart(const std::vector<std::string>& arguments) {
    // The new run must find no running instance and no icon of this one.
    m_instance.release();
    WindowsTray::remove_all_icons();
    // The program path is the new run's own; its other arguments are this run's.
    const std::vector<std::string> rest(
        arguments.size() > 1 ? arguments.begin() + 1 : arguments.end(), arguments.end());
    // After an update was installed, its installer replaces the program once this run has ended
    // and starts it again; when it cannot be started, the program as it is starts again.
    if (const auto installer = m_program.installer()) {
        if (run_update_installer(*installer, rest)) end_process(0);
    }
    const std::filesystem::path program = m_program.executable();
    std::wstring line = command_line(program, {});
    for (const auto& argument : rest) {
        line += L' ';
        line += command_line_argument(widen(argument), false);
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &started)) {
        return fail("Cannot start Vantorel again: " +
                    os_error_text(static_cast<int>(GetLastError())));
    }
    // The new run shows its window itself: this one gives it the right to.
    AllowSetForegroundWindow(started.dwProcessId);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    end_process(0);
}

Result<void> run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& work) {
    struct Job {
        const std::function<void()>* work;
        std::string failure;
    } job{&work, {}};
    // The size is what the system reserves for the stack, as a thread of the program's needs.
    const auto thread = _beginthreadex(
        nullptr, static_cast<unsigned>(stack_bytes),
        [](void* data) -> unsigned {
            auto* running = static_cast<Job*>(data);
            running->failure = run_catching(*running->work);
            return 0;
        },
        &job, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == 0) return fail(std::generic_category().message(errno));
    const auto handle = reinterpret_cast<HANDLE>(thread);
    WaitForSingleObject(handle, INFINITE);
    CloseHandle(handle);
    if (!job.failure.empty()) return fail("The work on the thread failed: " + job.failure);
    return ok();
}

std::vector<std::string> process_arguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> arguments;
    arguments.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) arguments.push_back(narrow(wide[i]));
    LocalFree(wide);
    return arguments;
}

std::string working_directory() {
    const DWORD size = GetCurrentDirectoryW(0, nullptr);
    if (size == 0) return {};
    std::wstring folder(size, L'\0');
    const DWORD length = GetCurrentDirectoryW(size, folder.data());
    if (length == 0 || length >= size) return {};
    folder.resize(length);
    return narrow(folder);
}

void end_process(int code) {
    // A stale icon would stay in the notification area until the pointer passes over it.
    WindowsTray::remove_all_icons();
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace vantorel
