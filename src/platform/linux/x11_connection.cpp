#include "platform/linux/x11_connection.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace vantorel {

namespace {

// The connections this thread opened here, and those whose server went away. Xlib runs the
// handlers on the thread that made the failing request, which for these connections is the
// thread that owns them; being per thread, a Display address reused by another thread's new
// connection is never mistaken for one of ours.
thread_local std::vector<Display*> t_open;
thread_local std::vector<Display*> t_broken;

// The handlers that were installed before ours; other connections (GDK's) keep them.
std::atomic<XErrorHandler> g_previous_error{nullptr};
std::atomic<XIOErrorHandler> g_previous_io_error{nullptr};

bool is_ours(Display* display) {
    return std::find(t_open.begin(), t_open.end(), display) != t_open.end();
}

int on_error(Display* display, XErrorEvent* event) {
    if (is_ours(display)) return 0;
    XErrorHandler previous = g_previous_error.load();
    return previous != nullptr ? previous(display, event) : 0;
}

int on_io_error(Display* display) {
    if (is_ours(display)) {
        if (std::find(t_broken.begin(), t_broken.end(), display) == t_broken.end()) {
            // A failed allocation here would unwind through Xlib: not worth the mark.
            try {
                t_broken.push_back(display);
            } catch (...) {
            }
        }
        return 0;
    }
    XIOErrorHandler previous = g_previous_io_error.load();
    return previous != nullptr ? previous(display) : 0;
}

// Called by Xlib after the I/O error handler; its default ends the process. Returning leaves
// the connection marked dead, so every later request on it fails at once.
void on_io_error_exit(Display*, void*) {}

void install_handlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        g_previous_error = XSetErrorHandler(on_error);
        g_previous_io_error = XSetIOErrorHandler(on_io_error);
    });
}

}  // namespace

std::optional<std::string> x11_display_name(const Environment& environment) {
    auto name = environment("DISPLAY");
    if (!name || name->empty()) return std::nullopt;
    return name;
}

X11Connection::X11Connection(const std::string& display_name) {
    install_handlers();
    t_open.reserve(t_open.size() + 1);
    t_broken.reserve(t_open.size() + 1);
    m_display = XOpenDisplay(display_name.c_str());
    if (m_display == nullptr) return;
    XSetIOErrorExitHandler(m_display, on_io_error_exit, nullptr);
    t_open.push_back(m_display);
}

X11Connection::~X11Connection() {
    if (m_display == nullptr) return;
    XCloseDisplay(m_display);
    // Forgotten only after closing: closing may still report errors of this connection.
    std::erase(t_open, m_display);
    std::erase(t_broken, m_display);
}

bool X11Connection::broken() const {
    return std::find(t_broken.begin(), t_broken.end(), m_display) != t_broken.end();
}

}  // namespace vantorel
