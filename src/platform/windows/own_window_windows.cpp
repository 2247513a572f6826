/*
 * Creates a Win32 window whose messages go to a caller's handler, and owns its handle so the
 * window is destroyed with the owner. create registers the class, accepting one already
 * registered, and passes a heap HandlerSlot as the creation parameter. own_window_procedure stores
 * the slot in GWLP_USERDATA at WM_NCCREATE and sends each message through call_handler, falling
 * back to DefWindowProcW when the handler gives no reply. Two helpers turn GetLastError into an
 * Error.
 */
#include "platform/windows/own_window_windows.hpp"

#include <exception>
#include <iostream>
#include <string>
#include <utility>

#include "platform/files.hpp"
#include "platform/windows/failure_form_windows.hpp"

namespace vantorel {

namespace {

// What a window keeps of its maker: the handler, and whether creation finished (until then the
// maker still owns the slot, also when creation fails half-way and the window is destroyed).
struct HandlerSlot {
    MessageHandler handler;
    bool owned_by_window = false;
};

std::optional<LRESULT> call_handler(HandlerSlot& slot, HWND window, UINT message, WPARAM wparam,
                                    LPARAM lparam) {
    // An empty handler gives no reply, so the message gets default processing.
    if (!slot.handler) return std::nullopt;
    // Windows calls this from C: nothing may propagate out of it.
    try {
        return slot.handler(window, message, wparam, lparam);
    } catch (const std::exception& error) {
        std::cerr << "vantorel: handling a window message failed: " << error.what() << '\n';
    } catch (...) {
        std::cerr << "vantorel: handling a window message failed\n";
    }
    // A thrown handler counts as no reply, and the message falls through to DefWindowProcW.
    return std::nullopt;
}

LRESULT CALLBACK own_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
    }
    auto* slot = reinterpret_cast<HandlerSlot*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Messages that come before WM_NCCREATE, or after WM_NCDESTROY cleared the pointer, have no
    // slot and get default processing only.
    if (slot == nullptr) return DefWindowProcW(window, message, wparam, lparam);
    if (message == WM_NCDESTROY) {
        // The last message the window gets: the handler sees it, then goes.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        call_handler(*slot, window, message, wparam, lparam);
        // If creation failed half-way, owned_by_window is still false, and create's unique_ptr
        // frees the slot after CreateWindowExW returns.
        if (slot->owned_by_window) delete slot;
        return DefWindowProcW(window, message, wparam, lparam);
    }
    if (auto reply = call_handler(*slot, window, message, wparam, lparam)) return *reply;
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

Error last_windows_error(std::string_view what) {
    // The code is read first, before any string work that could change the thread's last error.
    const DWORD code = GetLastError();
    return fail(std::string(what) + ": " + os_error_text(static_cast<int>(code)));
}

Error last_windows_error_in(std::string_view form) {
    const DWORD code = GetLastError();
    const std::string number = std::to_string(code);
    return fail(filled_form(form, {{"detail", system_error_text(code)}, {"code", number}}));
}

Result<OwnWindow> OwnWindow::create(const OwnWindowOptions& options, MessageHandler handler) {
    const HINSTANCE module = GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = own_window_procedure;
    window_class.hInstance = module;
    window_class.lpszClassName = options.class_name.c_str();
    window_class.hbrBackground = options.background;
    window_class.hCursor = options.cursor;
    // A class already registered under this name is accepted, so several windows can share one
    // class name.
    if (RegisterClassExW(&window_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        return last_windows_error_in(own_window_failure::cannot_register_class);
    }
    auto slot = std::make_unique<HandlerSlot>(HandlerSlot{std::move(handler), false});
    HWND window =
        CreateWindowExW(options.extended_style, options.class_name.c_str(), options.title.c_str(),
                        options.style, options.x, options.y, options.width, options.height,
                        options.parent, nullptr, module, slot.get());
    // On failure the slot is still held by the unique_ptr and is freed on return.
    if (window == nullptr) return last_windows_error_in(own_window_failure::cannot_create_window);
    // The window owns the handler from here on and deletes it at WM_NCDESTROY.
    slot.release()->owned_by_window = true;
    return OwnWindow(window);
}

OwnWindow::OwnWindow(OwnWindow&& other) noexcept
    : m_window(std::exchange(other.m_window, nullptr)) {}

OwnWindow& OwnWindow::operator=(OwnWindow&& other) noexcept {
    if (this != &other) {
        // Destroying the current window sends it WM_NCDESTROY, which frees that window's slot
        // before the other handle is taken.
        if (m_window != nullptr) DestroyWindow(m_window);
        m_window = std::exchange(other.m_window, nullptr);
    }
    return *this;
}

OwnWindow::~OwnWindow() {
    if (m_window != nullptr) DestroyWindow(m_window);
}

}  // namespace vantorel
