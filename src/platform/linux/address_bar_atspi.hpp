#pragma once
// The address bar of a browser window on a Linux desktop, read through the accessibility
// tree (AT-SPI): the accessible application whose process owns the window (the pid the window
// list gave), that application's frame named like the window, the first entry below the frame
// in depth-first order (the address bar in Chromium's and Firefox's trees), and that entry's
// text, turned into a page address by the given normalizer.
//
// The frame is found by the window's title as the window list read it, else (the title has
// changed since) by the title the window has now, which the given reader asks the X server
// for. No frame so named gives none: never the address of another of the browser's windows.
// Several frames of one name give their address when their entries all show the same text,
// else none.
//
// None when the window's process is unknown, the desktop has no accessibility bus, the browser
// exposes no accessibility tree (Chromium, for one, exposes it only with accessibility on:
// --force-renderer-accessibility or ACCESSIBILITY_ENABLED=1), or any step fails.
//
// libatspi is one client for the whole process, whose connections GLib's default main context
// carries (in a GTK program, beside GTK's own accessibility): every read runs on the thread that
// runs the default main context (the program's GTK thread), one after the other, at once when
// it is asked on that thread. The asking thread waits for the answer at most `limit`, then takes
// none; the read itself stops at its next step, and one still queued is dropped unread. While
// no thread runs the default main context (before the program's main loop starts, after it
// ends) a read gives none at once. libatspi finds the accessibility bus from the process's own
// environment (AT_SPI_BUS_ADDRESS, the X server's AT_SPI_BUS property or the session bus's
// org.a11y.Bus), and only on the first read: a bus that appears later is not seen until the
// program starts again.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/address_bar.hpp"

namespace vantorel {

class AtspiAddressBar final : public AddressBar {
  public:
    // Turns an address bar's text into a page address, or none.
    using Normalizer = std::function<std::optional<std::string>(std::string_view text)>;

    // The title `window` has now; none when that cannot be read. Called on the thread that runs
    // the default main context, only when the listed title names no frame; an empty reader
    // leaves the listed title alone.
    using TitleReader = std::function<std::optional<std::string>(WindowHandle window)>;

    AtspiAddressBar(Normalizer normalize, TitleReader current_title,
                    std::chrono::milliseconds limit = std::chrono::seconds(2));

    // Any thread; blocks at most about `limit`. The read holds the default main context's
    // thread for its length: some milliseconds, at most about `limit` with a browser that
    // answers slowly.
    std::optional<std::string> address_bar_url(const OpenWindow& window) const override;

  private:
    Normalizer m_normalize;
    TitleReader m_current_title;
    std::chrono::milliseconds m_limit;
};

}  // namespace vantorel
