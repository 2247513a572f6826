#include "fakes/dbus_session.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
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

// A session bus as Debian's session.conf makes one, less what would reach outside the test: no
// <standard_session_servicedirs/> or <servicedir> (with them, asking for a name that nobody
// holds starts its service: AT-SPI's bus launcher, with its socket in the user's own cache
// folder, or dconf), and none of the system's own additions. The place it listens at is the
// one start_bus_daemon gives.
constexpr const char* session_bus_configuration =
    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
  <limit name="max_incoming_bytes">1000000000</limit>
  <limit name="max_incoming_unix_fds">250000000</limit>
  <limit name="max_outgoing_bytes">1000000000</limit>
  <limit name="max_outgoing_unix_fds">250000000</limit>
  <limit name="max_message_size">1000000000</limit>
  <limit name="auth_timeout">240000</limit>
  <limit name="pending_fd_timeout">150000</limit>
  <limit name="max_completed_connections">100000</limit>
  <limit name="max_incomplete_connections">10000</limit>
  <limit name="max_connections_per_user">100000</limit>
</busconfig>
)";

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

ChildProcess start_session_bus(const std::filesystem::path& socket_path,
                               const std::string& failure) {
    const auto configuration =
        socket_path.parent_path() / (socket_path.filename().string() + ".conf");
    std::ofstream(configuration, std::ios::binary | std::ios::trunc) << session_bus_configuration;
    return start_bus_daemon("--config-file=" + configuration.string(), socket_path, failure);
}

DbusSession::DbusSession() {
    const auto socket_path = m_folder.path() / "bus";
    m_address = "unix:path=" + socket_path.string();
    m_daemon = start_session_bus(socket_path, "dbus-daemon did not start");
}

DbusSession::~DbusSession() { stop(); }

void DbusSession::stop() { m_daemon.stop(); }

}  // namespace vantorel::testing
