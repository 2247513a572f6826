#pragma once
// The windows this folder makes for itself (the event loop's, the dispatcher's, the tray's, the
// single instance's, the native main window): a window class registered once per name, whose
// procedure hands every message to a function kept with the window. The function never lets an
// exception out into Windows: what it throws is written to the standard error stream and the
// message gets the default handling.
//
// Main thread: a window belongs to the thread that makes it, and only that thread may destroy it
// (other threads may post to its handle).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "platform/windows/win32_windows.hpp"

namespace vantorel {

// The reply of a message handler: none hands the message on to DefWindowProcW.
using MessageHandler = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;

struct OwnWindowOptions {
    std::wstring class_name;
    std::wstring title;
    DWORD style = WS_POPUP;
    DWORD extended_style = 0;
    // HWND_MESSAGE makes a message-only window, which no broadcast reaches.
    HWND parent = nullptr;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    // Class settings, used when the class is registered (the first window of its name).
    HBRUSH background = nullptr;
    HCURSOR cursor = nullptr;
};

class OwnWindow {
  public:
    OwnWindow() = default;
    // Makes the window (hidden unless `options.style` has WS_VISIBLE). The error has the
    // system's text when the class or the window cannot be made.
    static Result<OwnWindow> create(const OwnWindowOptions& options, MessageHandler handler);

    OwnWindow(OwnWindow&& other) noexcept;
    OwnWindow& operator=(OwnWindow&& other) noexcept;
    OwnWindow(const OwnWindow&) = delete;
    OwnWindow& operator=(const OwnWindow&) = delete;
    // Destroys the window (its handler goes with it).
    ~OwnWindow();

    HWND get() const { return m_window; }
    explicit operator bool() const { return m_window != nullptr; }

  private:
    explicit OwnWindow(HWND window) : m_window(window) {}

    HWND m_window = nullptr;
};

// How create words its failures, the system's text in "{detail}" and its error's number in
// "{code}": forms (failure_form_windows.hpp), which the window in the web view's place says in
// the user's language when the web view's own window is the one not made.
namespace own_window_failure {
inline constexpr std::string_view cannot_register_class =
    "Cannot register a window class: {detail} (error {code})";
inline constexpr std::string_view cannot_create_window =
    "Cannot create a window: {detail} (error {code})";
}  // namespace own_window_failure

// "{what}: " and the system's text for GetLastError() (os_error_text), as an error value.
Error last_windows_error(std::string_view what);
// `form` with the system's text for GetLastError() (system_error_text, no insert left unfilled)
// in "{detail}" and its number in decimal in "{code}", as an error value.
Error last_windows_error_in(std::string_view form);

}  // namespace vantorel
