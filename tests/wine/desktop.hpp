#pragma once
// The Wine desktop the whole-program tests run on, seen from inside the prefix: Wine's
// notification area docked in jwm's tray (XEmbed) on the test's X server, the X windows behind
// Wine's windows, and xdotool (a Unix program, which Wine starts like any other) to click and
// type on them as a user would. scripts/wine-desktop-tests.sh starts the X server and jwm and
// gives the tests DISPLAY.

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/windows/command_line_windows.hpp"
#include "platform/windows/utf16_windows.hpp"

namespace vantorel::testing {

// Polls `condition` every 50 ms until it holds or `limit` has passed; gives its last answer. A
// wait for other processes, never a measurement of speed.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// The X window behind a window of Wine's X11 driver; 0 for a window that has none (yet).
inline std::uintptr_t x_window_of(HWND window) {
    return reinterpret_cast<std::uintptr_t>(GetPropW(window, L"__wine_x11_whole_window"));
}

// The Unix path of a Windows path, through Wine's own kernel32 export; empty outside Wine.
inline std::string unix_path(const std::filesystem::path& windows_path) {
    using Convert = char*(CDECL*)(LPCWSTR);
    const auto convert = reinterpret_cast<Convert>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (convert == nullptr) return {};
    char* path = convert(windows_path.c_str());
    if (path == nullptr) return {};
    std::string result = path;
    HeapFree(GetProcessHeap(), 0, path);
    return result;
}

// A text as one word of a POSIX shell's command line.
inline std::string shell_word(const std::string& text) {
    std::string word = "'";
    for (char c : text) {
        if (c == '\'') {
            word += "'\\''";
        } else {
            word += c;
        }
    }
    return word + "'";
}

// Runs a Unix program (Wine starts it natively) and waits for it; its exit status, or none when
// it could not start or did not end within `limit`. Wine gives a Windows process neither the
// exit status of a Unix program it starts nor a handle that waits for it, nor does it pass it
// pipes: a shell writes the status into a file of its own, which appears whole when it is done.
inline std::optional<int> run_unix(const std::vector<std::string>& argv,
                                   std::chrono::milliseconds limit = std::chrono::seconds(30),
                                   bool quiet = false) {
    static std::atomic<int> runs{0};
    const auto status = std::filesystem::temp_directory_path() /
                        ("vantorel-unix-" + std::to_string(GetCurrentProcessId()) + "-" +
                         std::to_string(++runs) + ".status");
    const std::string status_path = unix_path(status);
    if (status_path.empty()) return std::nullopt;
    std::string script;
    for (const auto& argument : argv) script += shell_word(argument) + " ";
    if (quiet) script += "2>/dev/null ";
    script += "; echo $? > " + shell_word(status_path + ".part") + " && mv " +
              shell_word(status_path + ".part") + " " + shell_word(status_path);
    std::wstring line = L"/bin/sh -c " + command_line_argument(widen(script), false);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &started)) {
        return std::nullopt;
    }
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    std::optional<int> code;
    eventually([&] { return std::filesystem::exists(status); }, limit);
    std::ifstream in(status);
    int value = 0;
    if (in >> value) code = value;
    in.close();
    std::error_code ignored;
    std::filesystem::remove(status, ignored);
    return code;
}

inline std::string hex_window(std::uintptr_t window) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(window));
    return text;
}

// Whether the X window exists and shows on the screen: Wine gives a window its X window's id
// before the X server has it, and a docked icon is shown only once the tray has taken it.
inline bool x_window_viewable(std::uintptr_t x_window) {
    return x_window != 0 && run_unix({"/bin/sh", "-c",
                                      "xwininfo -id " + hex_window(x_window) +
                                          " 2>/dev/null | grep -q IsViewable"}) == 0;
}

// Clicks `button` (1 primary, 3 secondary) a few pixels inside the X window.
inline bool click(std::uintptr_t x_window, int button) {
    return run_unix({"/usr/bin/xdotool", "mousemove", "--window", hex_window(x_window), "6", "6",
                     "click", std::to_string(button)}) == 0;
}

// Types keys into the X window ("Down", "Return", ...). Whether xdotool ran to its end says
// nothing: a key that closes the window (Return in a menu) leaves xdotool to fail on the key's
// release, so only what the keys did can tell.
inline void press_keys(std::uintptr_t x_window, const std::vector<std::string>& keys) {
    std::vector<std::string> argv{"/usr/bin/xdotool", "key", "--window", hex_window(x_window)};
    argv.insert(argv.end(), keys.begin(), keys.end());
    run_unix(argv, std::chrono::seconds(30), true);
}

// The notification-area icons Wine has docked in the X tray: the windows of class
// "__winex11_tray_icon" inside the foreign windows that stand for the X tray.
inline std::vector<HWND> docked_tray_icons() {
    std::vector<HWND> icons;
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            wchar_t kind[64] = {};
            GetClassNameW(window, kind, 64);
            if (std::wstring(kind) != L"__wine_x11_foreign_window") return TRUE;
            EnumChildWindows(
                window,
                [](HWND child, LPARAM found) -> BOOL {
                    wchar_t child_kind[64] = {};
                    GetClassNameW(child, child_kind, 64);
                    if (std::wstring(child_kind) == L"__winex11_tray_icon" &&
                        IsWindowVisible(child)) {
                        reinterpret_cast<std::vector<HWND>*>(found)->push_back(child);
                    }
                    return TRUE;
                },
                data);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&icons));
    return icons;
}

// The top-level windows of process `pid` with the class `class_name`.
inline std::vector<HWND> windows_of(DWORD pid, const std::wstring& class_name) {
    struct Search {
        DWORD pid;
        const std::wstring* class_name;
        std::vector<HWND> found;
    } search{pid, &class_name, {}};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* wanted = reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            wchar_t kind[128] = {};
            GetClassNameW(window, kind, 128);
            if (owner == wanted->pid && *wanted->class_name == kind) {
                wanted->found.push_back(window);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The X window of the popup menu that process `pid` shows, once the X server shows it; 0 while
// there is none.
inline std::uintptr_t shown_menu(DWORD pid) {
    for (HWND popup : windows_of(pid, L"#32768")) {
        if (!IsWindowVisible(popup)) continue;
        const std::uintptr_t x_window = x_window_of(popup);
        if (x_window_viewable(x_window)) return x_window;
    }
    return 0;
}

}  // namespace vantorel::testing
