#pragma once
// A private D-Bus session bus for tests: a dbus-daemon of its own on a socket in a temporary
// folder, ended by its pid. It starts no services on demand, so nothing outlives it. Failures
// to start throw std::runtime_error.

#include <filesystem>
#include <string>

#include "fakes/x_session.hpp"

namespace vantorel::testing {

// Starts a dbus-daemon with `configuration` (its "--session" or "--config-file=..." argument)
// listening on the socket `socket_path`, and waits until it takes connections. Throws
// std::runtime_error with `failure` when it does not.
ChildProcess start_bus_daemon(const std::string& configuration,
                              const std::filesystem::path& socket_path, const std::string& failure);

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
