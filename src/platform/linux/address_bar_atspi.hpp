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
// libatspi is one process-wide client that its own thread drives: every AtspiAddressBar hands
// its reads to that thread (started on first use, running until the process ends) and waits
// for the answer at most `limit`; a read that takes longer is given up, its answer none, and a
// read still queued behind it is dropped unread. libatspi finds the accessibility bus from the
// process's own environment (AT_SPI_BUS_ADDRESS, the X server's AT_SPI_BUS property or the
// session bus's org.a11y.Bus), and only on the first read: a bus that appears later is not
// seen until the program starts again.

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

    // The title `window` has now; none when that cannot be read. Called on libatspi's thread,
    // only when the listed title names no frame; an empty reader leaves the listed title alone.
    using TitleReader = std::function<std::optional<std::string>(WindowHandle window)>;

    AtspiAddressBar(Normalizer normalize, TitleReader current_title,
                    std::chrono::milliseconds limit = std::chrono::seconds(2));

    // Any thread; blocks at most about `limit`.
    std::optional<std::string> address_bar_url(const OpenWindow& window) const override;

  private:
    Normalizer m_normalize;
    TitleReader m_current_title;
    std::chrono::milliseconds m_limit;
};

}  // namespace vantorel
