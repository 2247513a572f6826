#pragma once
// Finding what this test process shows on the screen: a dialog or a message box it opened.

#include <windows.h>

#include <string>

namespace vantorel::testing {

// The visible top-level window of this process titled `title`; null until it shows.
inline HWND visible_own_window(const std::wstring& title) {
    struct Search {
        const std::wstring* title;
        HWND found = nullptr;
    } search{&title};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* wanted = reinterpret_cast<Search*>(data);
            DWORD pid = 0;
            GetWindowThreadProcessId(window, &pid);
            wchar_t text[256] = {};
            GetWindowTextW(window, text, 256);
            if (pid == GetCurrentProcessId() && IsWindowVisible(window) && *wanted->title == text) {
                wanted->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace vantorel::testing
