/*
 * Measures how long the X server has seen no input: each call opens its own connection to the
 * display named at construction, checks for the screen-saver extension and reads the idle time of
 * the default root window.
 */
#include "platform/linux/idle_x11.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include "platform/linux/x11_connection.hpp"

namespace vantorel {

X11IdleClock::X11IdleClock(const Environment& environment)
    : m_display_name(x11_display_name(environment)) {}

std::uint64_t X11IdleClock::idle_millis() const {
    if (!m_display_name) return 0;
    X11Connection connection(*m_display_name);
    if (!connection) return 0;
    Display* display = connection.get();
    int event_base = 0;
    int error_base = 0;
    if (XScreenSaverQueryExtension(display, &event_base, &error_base) == False) return 0;
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    if (info == nullptr) return 0;
    std::uint64_t idle = 0;
    if (XScreenSaverQueryInfo(display, DefaultRootWindow(display), info) != 0) {
        idle = info->idle;
    }
    // The info block is freed whether the query succeeded or not.
    XFree(info);
    return idle;
}

}  // namespace vantorel
