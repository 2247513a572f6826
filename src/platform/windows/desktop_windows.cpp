#include "platform/windows/desktop_windows.hpp"

#include "platform/windows/win32_windows.hpp"

#include <commctrl.h>

#include <string>

#include "platform/windows/utf16_windows.hpp"

namespace vantorel {

void set_up_desktop() {
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
}

void show_error_box(std::string_view title, std::string_view text) {
    // The box has the system's look also when it tells why the desktop never opened.
    set_up_desktop();
    const std::wstring caption = widen(title);
    const std::wstring body = widen(text);
    MessageBoxW(nullptr, body.c_str(), caption.c_str(),
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TOPMOST);
}

}  // namespace vantorel
