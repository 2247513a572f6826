#pragma once
// The window list of an X11 desktop.
//
// Which windows: the window manager's _NET_CLIENT_LIST on the root window, in its order (the
// order in which the windows were first mapped), when a window manager announces itself
// through a live _NET_SUPPORTING_WM_CHECK window. Otherwise (no window manager, or one that
// keeps no client list) the top-level children of the root in stacking order, bottom first,
// each replaced by the client window inside it that carries WM_STATE (the window a window
// manager's frame holds), or kept itself when none does; override-redirect windows (menus,
// tooltips) are not application windows and are left out.
//
// Visible means viewable (the window and all its ancestors are mapped) or minimised: a client
// that the window manager marks iconic in WM_STATE is listed too, as Windows lists minimised
// windows. A withdrawn (hidden) window is not listed.
//
// Title: _NET_WM_NAME (UTF-8), else WM_NAME converted to UTF-8 (Latin-1 STRING, COMPOUND_TEXT
// or UTF8_STRING); ill-formed UTF-8 becomes U+FFFD. Windows whose title is empty are left out.
// Pid: the pid of the process whose connection made the window, as the X server tells it
// through the X Resource extension's client-id query; else (a client connected over the
// network, a server without the extension) _NET_WM_PID, 0 when the window does not set it.
// The server's answer wins where the two differ: a program in a pid namespace of its own
// (Flatpak, Snap, a container) writes its pid in that namespace, which names another process
// here or none.

#include <optional>
#include <string>
#include <vector>

#include "platform/environment.hpp"
#include "platform/window_list.hpp"

namespace vantorel {

// Where a window is on the screen: its top-left corner from the root's, and its size, in
// pixels.
struct ScreenPlace {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const ScreenPlace&) const = default;
};

// Where a window is on the screen.
struct WindowPlace {
    ScreenPlace inner;  // of the window itself, inside any frame a window manager gave it
    // Of the top-level window that holds it: the window manager's frame, decorations and all
    // (the window's own place when nothing holds it).
    ScreenPlace outer;

    bool operator==(const WindowPlace&) const = default;
};

// What the X server says of a window at this moment.
struct WindowNow {
    std::string title;  // read as for the list (empty when it has none)
    WindowPlace place;
    // Where the other windows of its process are, those the list would take, titled or not
    // (none when the window's process cannot be told), in the list's order.
    std::vector<WindowPlace> others;

    bool operator==(const WindowNow&) const = default;
};

class X11WindowList final : public WindowList {
  public:
    // The X server is DISPLAY of `environment`, read once here.
    explicit X11WindowList(const Environment& environment);

    // Any thread, also several at once: every call opens a connection of its own and closes
    // it before returning, so nothing is shared between callers and a server that restarted
    // is simply found again. Empty when DISPLAY is unset or the server cannot be reached;
    // windows that vanish while they are read are left out.
    std::vector<OpenWindow> list_open_windows() const override;

    // The title and the place `window` has now, whether it is shown or not, and the places of
    // its process's other windows; none when the window is gone or the server cannot be
    // reached. Any thread, on a connection of its own, like the list.
    std::optional<WindowNow> window_now(WindowHandle window) const;

  private:
    std::optional<std::string> m_display_name;
};

// A text property of the root window of DISPLAY in `environment` (where a desktop announces
// settings of its own, such as AT_SPI_BUS), as its bytes; none when it is not set or the server
// cannot be reached. Any thread, on a connection of its own.
std::optional<std::string> read_root_text(const Environment& environment, const char* property);

}  // namespace vantorel
