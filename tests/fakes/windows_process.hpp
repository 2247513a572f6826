#pragma once
// A Windows process started by a test (under Wine: a process of the test's prefix), ended by the
// test through its own handle (never by name) at the latest when the object goes.

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/windows/command_line_windows.hpp"
#include "platform/windows/utf16_windows.hpp"

namespace vantorel::testing {

class WindowsProcess {
  public:
    WindowsProcess() = default;
    // Starts `program` with `arguments` (UTF-8, quoted as Windows programs read them) in
    // `working_directory` (empty: the test's own). Throws std::runtime_error when it cannot.
    WindowsProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                   const std::filesystem::path& working_directory = {}) {
        std::wstring line = command_line(program, arguments);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        const std::wstring folder = working_directory.wstring();
        if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            folder.empty() ? nullptr : folder.c_str(), &startup, &info)) {
            throw std::runtime_error("cannot start " + narrow(program.wstring()) + ": error " +
                                     std::to_string(GetLastError()));
        }
        CloseHandle(info.hThread);
        m_process = info.hProcess;
        m_pid = info.dwProcessId;
    }
    WindowsProcess(WindowsProcess&& other) noexcept
        : m_process(std::exchange(other.m_process, nullptr)), m_pid(other.m_pid) {}
    WindowsProcess& operator=(WindowsProcess&& other) noexcept {
        if (this != &other) {
            stop();
            m_process = std::exchange(other.m_process, nullptr);
            m_pid = other.m_pid;
        }
        return *this;
    }
    WindowsProcess(const WindowsProcess&) = delete;
    WindowsProcess& operator=(const WindowsProcess&) = delete;
    ~WindowsProcess() { stop(); }

    DWORD pid() const { return m_pid; }
    HANDLE handle() const { return m_process; }

    bool running() const {
        return m_process != nullptr && WaitForSingleObject(m_process, 0) == WAIT_TIMEOUT;
    }

    // The exit code once the process has ended, waiting up to `limit`; none while it runs.
    std::optional<DWORD> exit_code(
        std::chrono::milliseconds limit = std::chrono::milliseconds(0)) const {
        if (m_process == nullptr) return std::nullopt;
        if (WaitForSingleObject(m_process, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0) {
            return std::nullopt;
        }
        DWORD code = 0;
        GetExitCodeProcess(m_process, &code);
        return code;
    }

    // Ends the process now (if it still runs) and waits until it has gone.
    void stop() {
        if (m_process == nullptr) return;
        if (running()) TerminateProcess(m_process, 1);
        WaitForSingleObject(m_process, 10'000);
        CloseHandle(m_process);
        m_process = nullptr;
    }

  private:
    HANDLE m_process = nullptr;
    DWORD m_pid = 0;
};

// The folder of the running test executable, where the build puts the helpers beside it.
inline std::filesystem::path executable_folder() {
    wchar_t path[MAX_PATH * 4] = {};
    GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
    return std::filesystem::path(path).parent_path();
}

}  // namespace vantorel::testing
