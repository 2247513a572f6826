#pragma once
// A private accessibility bus for tests: a dbus-daemon with AT-SPI's bus configuration on a
// socket in a temporary folder, and the AT-SPI registry on it, both ended by their pids. The
// registry is started here, before anyone asks for it, so the bus never starts one itself.
// Failures to start throw std::runtime_error.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "fakes/x_session.hpp"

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

// A window of the stand-in browser (stand_in_browser.cpp): its title, the address its address
// bar shows, and where it is on the screen.
struct StandInWindow {
    std::string title;
    std::string address;
    int x = 0;
    int y = 0;
    int width = 400;
    int height = 300;
};

// The stand-in browser on `x` with its accessibility tree on `a11y`, answering each call of the
// tree after `delay`; started, its windows mapped and its tree registered when this returns.
// Ended by its pid when the returned process goes. Throws std::runtime_error when it does not
// come up.
ChildProcess start_stand_in_browser(const XSession& x, const AccessibilityBus& a11y,
                                    const std::vector<StandInWindow>& windows,
                                    std::chrono::milliseconds delay = {});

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
