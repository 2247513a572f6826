#include "fakes/accessibility_bus.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace vantorel::testing {

namespace {

constexpr const char* bus_configuration = "/usr/share/defaults/at-spi2/accessibility.conf";
constexpr const char* registry_program = "/usr/libexec/at-spi2-registryd";

bool accepts_connections(const std::filesystem::path& socket_path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
    const bool connected =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

}  // namespace

AccessibilityBus::AccessibilityBus() {
    const auto socket_path = m_folder.path() / "a11y-bus";
    m_address = "unix:path=" + socket_path.string();
    m_daemon = ChildProcess({"dbus-daemon", std::string("--config-file=") + bus_configuration,
                             "--nofork", "--nopidfile", "--address=" + m_address});
    if (!eventually([&] { return accepts_connections(socket_path) || !m_daemon.running(); }) ||
        !m_daemon.running()) {
        throw std::runtime_error("the accessibility bus did not start");
    }
    ChildProcess::Options options;
    options.environment = {{"AT_SPI_BUS_ADDRESS", m_address}};
    m_registry = ChildProcess({registry_program}, options);
}

AccessibilityBus::~AccessibilityBus() {
    m_registry.stop();
    m_daemon.stop();
}

}  // namespace vantorel::testing
