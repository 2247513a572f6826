// The Windows tests run under Wine, and Wine starts a file that is no Windows executable as a
// Linux program: that is how these tests reach Debian's tools. Such a start gives no process
// handle to wait on and no exit code, so the tool runs inside /bin/sh, which writes the tool's
// exit code under a temporary name and then renames the file: it appears, whole, once the tool
// has ended, and the test waits for that file.

#include <windows.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fakes/file_bytes.hpp"
#include "fakes/minisign_signer.hpp"
#include "fakes/temp_dir.hpp"
#include "platform/windows/command_line_windows.hpp"

namespace vantorel::testing {

namespace {

using namespace std::chrono_literals;

// Long enough for a tool on a busy machine; a tool that never ends fails the test instead.
constexpr auto tool_deadline = 120s;

// Wine's own exports for moving between its Windows paths and the Linux ones.
template <typename Function>
Function wine_export(const char* name) {
    const HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    const auto found = kernel32 != nullptr ? GetProcAddress(kernel32, name) : nullptr;
    if (found == nullptr) {
        throw std::runtime_error(std::string("not under Wine: no ") + name +
                                 "; these tests start Linux tools");
    }
    return reinterpret_cast<Function>(reinterpret_cast<void*>(found));
}

struct HeapText {
    void operator()(void* text) const { HeapFree(GetProcessHeap(), 0, text); }
};

// The Windows path of a Linux file.
std::wstring windows_path_of(const char* linux_path) {
    using ToWindows = WCHAR*(CDECL*)(const char*);
    static const auto to_windows = wine_export<ToWindows>("wine_get_dos_file_name");
    std::unique_ptr<WCHAR, HeapText> path(to_windows(linux_path));
    if (!path) throw std::runtime_error(std::string("no Windows path for ") + linux_path);
    return path.get();
}

}  // namespace

std::string tool_path(const std::filesystem::path& path) {
    using ToLinux = char*(CDECL*)(const WCHAR*);
    static const auto to_linux = wine_export<ToLinux>("wine_get_unix_file_name");
    std::unique_ptr<char, HeapText> linux_path(
        to_linux(std::filesystem::absolute(path).wstring().c_str()));
    if (!linux_path) throw std::runtime_error("no Linux path for a test file");
    return linux_path.get();
}

int run_tool(const std::vector<std::string>& argv) {
    const TempDir folder;
    const auto exit_code_file = folder.path() / "exit-code";
    // sh -c SCRIPT sh EXIT-CODE-FILE PROGRAM ARGUMENT...
    const std::string script =
        "done=$1; shift; PATH=/usr/local/bin:/usr/bin:/bin; export PATH; "
        "\"$@\" </dev/null >/dev/null 2>&1; echo $? >\"$done.part\" && mv \"$done.part\" "
        "\"$done\"";
    std::vector<std::string> arguments = {"-c", script, "sh", tool_path(exit_code_file)};
    arguments.insert(arguments.end(), argv.begin(), argv.end());
    std::wstring line = command_line(windows_path_of("/bin/sh"), arguments);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        return -1;
    }
    // Wine hands back no usable handles for a Linux program; close whatever it gave.
    if (process.hThread != nullptr && process.hThread != INVALID_HANDLE_VALUE) {
        CloseHandle(process.hThread);
    }
    if (process.hProcess != nullptr && process.hProcess != INVALID_HANDLE_VALUE) {
        CloseHandle(process.hProcess);
    }

    const auto deadline = std::chrono::steady_clock::now() + tool_deadline;
    while (!std::filesystem::exists(exit_code_file)) {
        if (std::chrono::steady_clock::now() > deadline) return -1;
        std::this_thread::sleep_for(20ms);
    }
    try {
        return std::stoi(read_bytes(exit_code_file));
    } catch (const std::exception&) {
        return -1;
    }
}

}  // namespace vantorel::testing
