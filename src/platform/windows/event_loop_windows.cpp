#include "platform/windows/event_loop_windows.hpp"

#include <objbase.h>

#include <cstdlib>
#include <exception>
#include <utility>

namespace vantorel {

namespace {

constexpr UINT quit_message = WM_APP + 2;

}  // namespace

Result<std::unique_ptr<Win32EventLoop>> Win32EventLoop::create() {
    std::unique_ptr<Win32EventLoop> loop(new Win32EventLoop());
    // S_FALSE (already initialised on this thread) also needs its CoUninitialize.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    loop->m_com_initialised = SUCCEEDED(com);

    OwnWindowOptions options;
    options.class_name = L"Vantorel.EventLoop";
    // A top-level window (never shown), so that the end of the session reaches it.
    options.style = WS_POPUP;
    options.extended_style = WS_EX_TOOLWINDOW;
    auto window = OwnWindow::create(
        options, [self = loop.get()](HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
            return self->handle(handle, message, wparam, lparam);
        });
    if (!window) return std::move(window).error();
    loop->m_window = std::move(*window);
    return loop;
}

Win32EventLoop::~Win32EventLoop() {
    m_window = OwnWindow();
    if (m_com_initialised) CoUninitialize();
}

std::optional<LRESULT> Win32EventLoop::handle(HWND, UINT message, WPARAM wparam, LPARAM) {
    switch (message) {
        case quit_message:
            PostQuitMessage(m_exit_code.load());
            return 0;
        case WM_QUERYENDSESSION:
            return TRUE;
        case WM_ENDSESSION:
            // Windows may end the process as soon as this returns: the exit hooks run now, and the
            // loop ends when it next looks.
            if (wparam != FALSE) {
                if (!m_exit_requested.exchange(true)) m_exit_code = 0;
                m_exit_hooks.run();
                PostQuitMessage(m_exit_code.load());
            }
            return 0;
        default:
            return std::nullopt;
    }
}

bool Win32EventLoop::is_dialog_message(MSG& message) {
    if (m_dialog_windows.empty() || message.hwnd == nullptr) return false;
    HWND root = GetAncestor(message.hwnd, GA_ROOT);
    if (root == nullptr || m_dialog_windows.count(root) == 0) return false;
    if (!IsWindow(root)) {
        m_dialog_windows.erase(root);
        return false;
    }
    return IsDialogMessageW(root, &message) != FALSE;
}

int Win32EventLoop::run() {
    // An exit asked for before the loop started ends it at once.
    if (!m_exit_requested.load()) {
        MSG message{};
        for (;;) {
            const BOOL got = GetMessageW(&message, nullptr, 0, 0);
            if (got == 0 || got == -1) break;
            if (is_dialog_message(message)) continue;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // A WM_QUIT that someone else posted ends the loop with its own code.
        if (!m_exit_requested.exchange(true)) m_exit_code = static_cast<int>(message.wParam);
    }
    m_exit_hooks.run();
    m_finished = true;
    return m_exit_code.load();
}

void Win32EventLoop::exit(int code) {
    if (m_exit_requested.exchange(true)) return;
    m_exit_code = code;
    if (m_finished.load()) {
        // No loop is left to end: finish here, as the loop would have.
        m_exit_hooks.run();
        std::exit(code);
    }
    // A window message rather than a thread message: the system's modal loops (a menu, a
    // dialog) drop thread messages, while this one reaches the window and ends them too.
    PostMessageW(m_window.get(), quit_message, 0, 0);
}

void Win32EventLoop::add_exit_hook(std::function<void()> hook) {
    m_exit_hooks.add(std::move(hook));
}

void Win32EventLoop::route_dialog_keys(HWND window) { m_dialog_windows.insert(window); }

}  // namespace vantorel
