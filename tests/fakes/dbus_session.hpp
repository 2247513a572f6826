#pragma once
// A private D-Bus session bus for tests: a dbus-daemon of its own on a socket in a temporary
// folder, ended by its pid. Its configuration is the test's own and names no service folders,
// so it starts no services on demand (not AT-SPI's bus launcher, not dconf): nothing outlives
// it or writes outside the test's folders. A test that needs an accessibility bus starts one
// (fakes/accessibility_bus.hpp). Failures to start throw std::runtime_error.

#include <filesystem>
#include <string>

#include "fakes/x_session.hpp"

namespace vantorel::testing {

// Starts a dbus-daemon with `configuration` (its "--config-file=..." argument) listening on the
// socket `socket_path`, and waits until it takes connections. Throws std::runtime_error with
// `failure` when it does not.
ChildProcess start_bus_daemon(const std::string& configuration,
                              const std::filesystem::path& socket_path, const std::string& failure);

// Starts a session bus that starts no services on demand, listening on the socket
// `socket_path`, its configuration written beside the socket. As start_bus_daemon otherwise.
ChildProcess start_session_bus(const std::filesystem::path& socket_path,
                               const std::string& failure);

class DbusSession {
  public:
    DbusSession();
    DbusSession(const DbusSession&) = delete;
    DbusSession& operator=(const DbusSession&) = delete;
    ~DbusSession();

    // Ends the daemon now (the destructor does it otherwise).
    void stop();

    // "unix:path=...": the value for DBUS_SESSION_BUS_ADDRESS.
    const std::string& address() const { return m_address; }

  private:
    TempDir m_folder;
    ChildProcess m_daemon;
    std::string m_address;
};

}  // namespace vantorel::testing
