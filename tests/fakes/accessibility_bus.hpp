#pragma once
// A private accessibility bus for tests: a dbus-daemon with AT-SPI's bus configuration on a
// socket in a temporary folder, and the AT-SPI registry on it, both ended by their pids. The
// registry is started here, before anyone asks for it, so the bus never starts one itself.
// Failures to start throw std::runtime_error.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fakes/x_session.hpp"
#include "platform/environment.hpp"
#include "platform/linux/window_list_x11.hpp"

namespace vantorel::testing {

class AccessibilityBus {
  public:
    AccessibilityBus();
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;
    ~AccessibilityBus();

    // "unix:path=...": the value for AT_SPI_BUS_ADDRESS.
    const std::string& address() const { return m_address; }

  private:
    TempDir m_folder;
    ChildProcess m_daemon;
    ChildProcess m_registry;
    std::string m_address;
};

// Starts, once per process, an accessibility bus with its registry for the process's web views,
// and names it in the process's AT_SPI_BUS_ADDRESS: WebKit puts every page's accessibility
// tree on the desktop's accessibility bus whether or not GTK's bridge is off, and a private
// session bus (fakes/dbus_session.hpp) starts none on demand. The registry runs before the
// first web view starts, so no web process waits for it. Both end by their pids when the
// process ends normally.
void start_web_accessibility_bus();

// The environment of a program on `x` whose accessibility bus is `a11y`: DISPLAY and
// AT_SPI_BUS_ADDRESS, and nothing else.
Environment desktop_environment(const XSession& x, const AccessibilityBus& a11y);

// The title and place a window has now on `x`, read as the program reads them: the window
// reader an address bar reader (AtspiAddressBar) is given.
std::function<std::optional<WindowNow>(WindowHandle)> window_now(const XSession& x);

// Where the stand-in browser's tree places a window's frame.
enum class StandInFrame {
    at_window,  // where the window is
    at_corner,  // the window's size at the screen's corner: the toolkit knows no better
    missing,    // no frame in the tree at all
};

// A window of the stand-in browser (stand_in_browser.cpp): its title, the address its address
// bar shows, where it is on the screen, and where its frame says it is.
struct StandInWindow {
    std::string title;
    std::string address;
    int x = 0;
    int y = 0;
    int width = 400;
    int height = 300;
    StandInFrame frame = StandInFrame::at_window;
};

// The stand-in browser on `x` with its accessibility tree on `a11y`, answering each call of the
// tree after `delay`, its frames' extents in units of `scale` pixels (as Chromium reports them
// at a device scale factor of `scale`); started, its windows mapped and its tree registered
// when this returns. Ended by its pid when the returned process goes. Throws
// std::runtime_error when it does not come up.
ChildProcess start_stand_in_browser(const XSession& x, const AccessibilityBus& a11y,
                                    const std::vector<StandInWindow>& windows,
                                    std::chrono::milliseconds delay = {}, double scale = 1);

// A window of the GTK stand-in browser (gtk_stand_in_browser.cpp): its title, the text of its
// entry, where it asks to be put, whether it asks to be maximised, and whether it is a GTK
// window with a frame in the tree (else a bare X window of the browser's, with no frame and no
// address, as a browser window whose tree is not there yet).
struct GtkStandInWindow {
    std::string title;
    std::string address;
    int x = 0;
    int y = 0;
    int width = 400;
    int height = 300;
    bool maximised = false;
    bool frame = true;
};

// The GTK stand-in browser on `x`, a GTK 3 program whose accessibility tree GTK itself serves
// on `a11y`, with its session bus at `bus_address`; its windows shown (and maximised, where
// asked) when this returns. Ended by its pid when the returned process goes. Throws
// std::runtime_error when it does not come up.
ChildProcess start_gtk_stand_in_browser(const XSession& x, const std::string& bus_address,
                                        const AccessibilityBus& a11y,
                                        const std::vector<GtkStandInWindow>& windows);

// Debian's Chromium on `x` showing `url`, with its accessibility tree on `a11y` (where libatspi
// reads it), its session bus at `bus_address` and its home and profile in `profile`, and
// `extra_arguments` on its command line before the address. Ended by its pid when the returned
// process goes. Started again with the same profile, it hands `url` to the Chromium already
// running there and ends.
ChildProcess start_accessible_chromium(const XSession& x, const std::string& bus_address,
                                       const AccessibilityBus& a11y,
                                       const std::filesystem::path& profile, const std::string& url,
                                       const std::vector<std::string>& extra_arguments = {});

}  // namespace vantorel::testing
