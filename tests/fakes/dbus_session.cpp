#include "fakes/dbus_session.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace vantorel::testing {

namespace {

bool accepts_connections(const std::filesystem::path& socket_path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
    bool connected =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

}  // namespace

ChildProcess start_bus_daemon(const std::string& configuration,
                              const std::filesystem::path& socket_path,
                              const std::string& failure) {
    // The address given here replaces the configuration's own listening place.
    ChildProcess daemon({"dbus-daemon", configuration, "--nofork", "--nopidfile",
                         "--address=unix:path=" + socket_path.string()});
    if (!eventually([&] { return accepts_connections(socket_path) || !daemon.running(); },
                    std::chrono::seconds(15)) ||
        !daemon.running()) {
        throw std::runtime_error(failure);
    }
    return daemon;
}

DbusSession::DbusSession() {
    const auto socket_path = m_folder.path() / "bus";
    m_address = "unix:path=" + socket_path.string();
    m_daemon = start_bus_daemon("--session", socket_path, "dbus-daemon did not start");
}

DbusSession::~DbusSession() { stop(); }

void DbusSession::stop() { m_daemon.stop(); }

}  // namespace vantorel::testing
