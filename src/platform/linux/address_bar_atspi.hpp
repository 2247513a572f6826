#pragma once
// The address bar of a browser window on a Linux desktop, read through the accessibility tree
// (AT-SPI's D-Bus interfaces): among the applications that the accessibility bus's registry
// lists, those of the process that owns the window (the pid the window list gave; the bus
// tells the pid behind each application's connection), their frames, the frame that is the
// window, the first entry below it in depth-first order (the address bar in Chromium's and
// Firefox's trees), and that entry's text, turned into a page address by the given normalizer.
//
// Which frame is the window: the one that covers it best (the area they share at least 80% of
// the area of both together), next to its process's other windows. A frame's extents may be
// the window itself (Chromium) or the window with the decorations of the window manager's
// frame (GTK), and in units of their own, one scale for all the browser's frames (Chromium at
// a device scale factor other than 1 reports device-independent pixels): the scale is the one
// under which most of the browser's frames cover one of its windows (scales within 10% of each
// other taken together; where several do equally well, a frame must cover the window under
// each). A frame that covers another of the process's windows better is that window's and
// never taken, whatever its name; one that covers another as well as this one (a window with
// no frame of its own where another window is, both maximised for one) is taken only when it
// is named like the window's title as it is now, else the window gives none. Several that
// cover the window equally well, and the frames named so decide among them; none that covers
// it (a browser that reports its frames elsewhere), and the frames named so decide among
// those that are not another window's. Without a reader of the window (tests), the frames
// named like the title the window list gave. Several frames left give their address when
// their entries all show the same text, else none: never the address of another of the
// browser's windows.
//
// None when the window's process is unknown, the window is gone, no accessibility bus can be
// found, the browser exposes no accessibility tree (Chromium, for one, exposes it only with
// accessibility on: --force-renderer-accessibility or ACCESSIBILITY_ENABLED=1), or any step
// fails or comes too late.
//
// The bus is found as libatspi finds it, from the given environment: AT_SPI_BUS_ADDRESS, else
// the AT_SPI_BUS property of the X server's root window (DISPLAY), else the answer of the
// session bus's org.a11y.Bus. While there is no connection it is looked for at every read, and
// a connection that closed is made again: a bus that starts after the program is seen.
//
// Threads: the reads run one after the other on a worker thread of the reader's own, over a
// D-Bus connection that the worker owns (never libatspi, whose connections GLib's default main
// context carries, beside GTK's own accessibility). The asking thread only hands its request
// over and waits for the answer, at most `limit`. Every step of a read (connecting, each call)
// is bounded by what is left of that limit, so the read itself ends by then too: a browser
// that answers slowly, or not at all (stopped), holds up nobody but the asker, and the window
// and the tray never.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/address_bar.hpp"
#include "platform/environment.hpp"
#include "platform/linux/window_list_x11.hpp"

namespace vantorel {

class AtspiAddressBar final : public AddressBar {
  public:
    // Turns an address bar's text into a page address, or none.
    using Normalizer = std::function<std::optional<std::string>(std::string_view text)>;

    // The title and place `window` has now, and where its process's other windows are; none
    // when it is gone. Called on the reader's worker thread; empty: only the title the window
    // list gave is known.
    using WindowReader = std::function<std::optional<WindowNow>(WindowHandle window)>;

    AtspiAddressBar(Environment environment, Normalizer normalize, WindowReader window_now,
                    std::chrono::milliseconds limit = std::chrono::seconds(2));
    // Waits for the read under way, if any (at most about `limit`).
    ~AtspiAddressBar() override;

    AtspiAddressBar(const AtspiAddressBar&) = delete;
    AtspiAddressBar& operator=(const AtspiAddressBar&) = delete;

    // Any thread, also several at once (the reads take turns); blocks at most about `limit`.
    std::optional<std::string> address_bar_url(const OpenWindow& window) const override;

  private:
    class Reads;

    Normalizer m_normalize;
    std::chrono::milliseconds m_limit;
    std::unique_ptr<Reads> m_reads;
};

}  // namespace vantorel
