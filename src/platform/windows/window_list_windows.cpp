#include "platform/windows/window_list_windows.hpp"

#include <cstdint>
#include <string>

#include "platform/windows/utf16_windows.hpp"
#include "platform/windows/win32_windows.hpp"

namespace vantorel {

namespace {

// Called by EnumWindows for each top-level window; appends at most one entry to the list
// behind `state`. Always TRUE so one odd window never cuts the enumeration short, and no
// exception may leave a Win32 callback.
BOOL CALLBACK collect_window(HWND window, LPARAM state) noexcept {
    try {
        auto& windows = *reinterpret_cast<std::vector<OpenWindow>*>(state);
        if (!IsWindowVisible(window)) return TRUE;
        const int length = GetWindowTextLengthW(window);
        if (length <= 0) return TRUE;

        // The title may change between the two calls; whatever the second call copies counts,
        // even when it is shorter or empty.
        std::wstring buffer(static_cast<std::size_t>(length) + 1, L'\0');
        int copied = GetWindowTextW(window, buffer.data(), length + 1);
        if (copied < 0) copied = 0;
        buffer.resize(static_cast<std::size_t>(copied));

        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);

        windows.push_back(OpenWindow{
            narrow(buffer), static_cast<WindowHandle>(reinterpret_cast<std::uintptr_t>(window)),
            static_cast<std::uint32_t>(pid)});
    } catch (...) {
        // Out of memory: this window is left out, the others are still collected.
    }
    return TRUE;
}

}  // namespace

std::vector<OpenWindow> WindowsWindowList::list_open_windows() const {
    std::vector<OpenWindow> windows;
    // A failed enumeration still leaves the windows gathered up to that point, and its error
    // code tells the caller nothing it could act on.
    EnumWindows(collect_window, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

}  // namespace vantorel
