#pragma once
// One private Xlib connection, for the window list and the idle clock.
//
// Xlib's default handlers end the process: on any protocol error (a window that is destroyed
// between listing it and reading its properties gives BadWindow) and when the server goes
// away. The first X11Connection installs process-wide handlers that ignore both on the
// connections made here and pass everything else on to the handlers that were installed
// before (GDK's, for the window's own connection). A request on a connection that failed
// then simply fails; the caller treats it as a missing property or window.
//
// Each object is made, used and destroyed by one thread; separate objects may be used on
// separate threads at once.

#include <X11/Xlib.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/environment.hpp"

namespace vantorel {

// The display name the program uses: DISPLAY from `environment`; none when it is unset or
// empty (Xlib would fall back to the process environment, which the program does not read
// behind the caller's back).
std::optional<std::string> x11_display_name(const Environment& environment);

class X11Connection {
  public:
    // Opens `display_name`; a null object (see `get`) when the server cannot be reached.
    explicit X11Connection(const std::string& display_name);
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;
    ~X11Connection();

    // The open display, or nullptr.
    Display* get() const { return m_display; }
    explicit operator bool() const { return m_display != nullptr; }

    // Whether the server has gone away since the connection was opened.
    bool broken() const;

  private:
    Display* m_display = nullptr;
};

}  // namespace vantorel
