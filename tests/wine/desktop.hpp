#pragma once
// The Wine desktop the whole-program tests run on, seen from inside the prefix: Wine's
// notification area docked in jwm's tray (XEmbed) on the test's X server, the X windows behind
// Wine's windows, and xdotool (a Unix program, which Wine starts like any other) to click and
// type on them as a user would. scripts/wine-desktop-tests.sh starts the X server and jwm and
// gives the tests DISPLAY.

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/windows/autostart_windows.hpp"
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

// Runs a Unix program (Wine starts it natively) and waits for it; its exit code, or none when it
// could not start or did not end within `limit`.
inline std::optional<DWORD> run_unix(const std::vector<std::string>& argv,
                                     std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    std::wstring line;
    for (const auto& argument : argv) {
        if (!line.empty()) line += L' ';
        line += command_line_argument(widen(argument), false);
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &started)) {
        return std::nullopt;
    }
    CloseHandle(started.hThread);
    std::optional<DWORD> code;
    if (WaitForSingleObject(started.hProcess, static_cast<DWORD>(limit.count())) == WAIT_OBJECT_0) {
        DWORD exit_code = 0;
        GetExitCodeProcess(started.hProcess, &exit_code);
        code = exit_code;
    } else {
        TerminateProcess(started.hProcess, 1);
    }
    CloseHandle(started.hProcess);
    return code;
}

inline std::string hex_window(std::uintptr_t window) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(window));
    return text;
}

// Clicks `button` (1 primary, 3 secondary) a few pixels inside the X window.
inline bool click(std::uintptr_t x_window, int button) {
    return run_unix({"/usr/bin/xdotool", "mousemove", "--window", hex_window(x_window), "6", "6",
                     "click", std::to_string(button)}) == 0u;
}

// Types keys into the X window ("Down", "Return", ...).
inline bool press_keys(std::uintptr_t x_window, const std::vector<std::string>& keys) {
    std::vector<std::string> argv{"/usr/bin/xdotool", "key", "--window", hex_window(x_window)};
    argv.insert(argv.end(), keys.begin(), keys.end());
    return run_unix(argv) == 0u;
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

}  // namespace vantorel::testing
