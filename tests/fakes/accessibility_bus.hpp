#pragma once
// A private accessibility bus for tests: a dbus-daemon with AT-SPI's bus configuration on a
// socket in a temporary folder, and the AT-SPI registry on it, both ended by their pids. The
// registry is started here, before anyone asks for it, so the bus never starts one itself.
// Failures to start throw std::runtime_error.

#include <string>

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

}  // namespace vantorel::testing
