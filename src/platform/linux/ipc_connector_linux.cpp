#include "platform/linux/ipc_connector_linux.hpp"
#include "platform/linux/file_descriptor_linux.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>

namespace vantorel {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Milliseconds left until `deadline`, rounded up so a wait never ends just short of it.
int millis_left(SteadyClock::time_point deadline) {
    const auto left = deadline - SteadyClock::now();
    if (left <= SteadyClock::duration::zero()) return 0;
    const auto millis = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return millis > 60'000 ? 60'000 : static_cast<int>(millis);
}

// Waits until `fd` is ready for `events` or the deadline passes. Hang-ups count as ready: the
// following read or write reports them.
IpcIo wait_ready(int fd, short events, SteadyClock::time_point deadline) {
    for (;;) {
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, millis_left(deadline));
        if (ready > 0) return IpcIo::done;
        if (ready == 0) {
            if (millis_left(deadline) == 0) return IpcIo::timed_out;
            continue;
        }
        if (errno != EINTR) return IpcIo::failed;
    }
}

class UnixSocketStream final : public IpcStream {
  public:
    explicit UnixSocketStream(FileDescriptor socket) : m_socket(std::move(socket)) {}

    IpcIo write_all(std::span<const std::byte> bytes, std::chrono::milliseconds limit) override {
        const auto deadline = SteadyClock::now() + limit;
        std::size_t written = 0;
        while (written < bytes.size()) {
            // MSG_NOSIGNAL: a Discord that quit must not end this program with SIGPIPE.
            const ssize_t count = ::send(m_socket.get(), bytes.data() + written,
                                         bytes.size() - written, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (count > 0) {
                written += static_cast<std::size_t>(count);
                continue;
            }
            if (count == 0) return IpcIo::failed;
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                if (auto waited = wait_ready(m_socket.get(), POLLOUT, deadline);
                    waited != IpcIo::done) {
                    return waited;
                }
                continue;
            }
            if (errno == EPIPE || errno == ECONNRESET || errno == ENOTCONN) return IpcIo::closed;
            return IpcIo::failed;
        }
        return IpcIo::done;
    }

    IpcIo read_exact(std::span<std::byte> buffer, std::chrono::milliseconds limit) override {
        const auto deadline = SteadyClock::now() + limit;
        std::size_t got = 0;
        while (got < buffer.size()) {
            const ssize_t count =
                ::recv(m_socket.get(), buffer.data() + got, buffer.size() - got, MSG_DONTWAIT);
            if (count > 0) {
                got += static_cast<std::size_t>(count);
                continue;
            }
            if (count == 0) return IpcIo::closed;
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                if (auto waited = wait_ready(m_socket.get(), POLLIN, deadline);
                    waited != IpcIo::done) {
                    return waited;
                }
                continue;
            }
            if (errno == ECONNRESET) return IpcIo::closed;
            return IpcIo::failed;
        }
        return IpcIo::done;
    }

    bool is_open() override {
        pollfd entry{m_socket.get(), static_cast<short>(POLLIN | POLLRDHUP), 0};
        int ready = 0;
        do {
            ready = ::poll(&entry, 1, 0);
        } while (ready < 0 && errno == EINTR);
        if (ready < 0) return false;
        return (entry.revents & (POLLHUP | POLLERR | POLLRDHUP | POLLNVAL)) == 0;
    }

  private:
    FileDescriptor m_socket;
};

enum class ConnectOutcome { connected, missing, busy, denied, failed };

// A non-blocking connect: on a Unix socket it either completes at once or fails, so a server
// whose backlog is full is reported busy instead of blocking the engine.
ConnectOutcome connect_socket(const std::filesystem::path& path, FileDescriptor& out) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    if (text.size() >= sizeof(address.sun_path)) return ConnectOutcome::failed;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);

    // Every pass probes every index not yet connected in three places; most of those files do
    // not exist, and one lstat says so more cheaply than a socket that fails to connect.
    struct stat status {};
    if (::lstat(text.c_str(), &status) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
        return ConnectOutcome::missing;
    }

    FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (socket.get() < 0) return ConnectOutcome::failed;
    int result = 0;
    do {
        result =
            ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    } while (result < 0 && errno == EINTR);
    if (result == 0) {
        out = std::move(socket);
        return ConnectOutcome::connected;
    }
    switch (errno) {
        case ENOENT:
        case ENOTDIR:
        case ECONNREFUSED:
            return ConnectOutcome::missing;
        case EAGAIN:
            return ConnectOutcome::busy;
        case EACCES:
        case EPERM:
            return ConnectOutcome::denied;
        default:
            return ConnectOutcome::failed;
    }
}

std::optional<ucred> peer_credentials(int socket) {
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
        size != sizeof(credentials)) {
        return std::nullopt;
    }
    return credentials;
}

// The effective user id from the "Uid:" line of /proc/N/status (real, effective, saved, fs).
std::optional<uid_t> effective_uid(const std::filesystem::path& proc_root, std::uint32_t pid) {
    std::ifstream status(proc_root / std::to_string(pid) / "status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Uid:", 0) != 0) continue;
        std::array<unsigned long, 2> ids{};
        std::size_t position = 4;
        for (auto& id : ids) {
            while (position < line.size() && (line[position] == ' ' || line[position] == '\t')) {
                ++position;
            }
            const std::size_t start = position;
            unsigned long value = 0;
            while (position < line.size() && line[position] >= '0' && line[position] <= '9') {
                value = value * 10 + static_cast<unsigned long>(line[position] - '0');
                if (value > 0xFFFFFFFFUL) return std::nullopt;
                ++position;
            }
            if (position == start) return std::nullopt;
            id = value;
        }
        return static_cast<uid_t>(ids[1]);
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::filesystem::path> discord_ipc_paths(const Environment& environment,
                                                     unsigned index) {
    std::filesystem::path base = "/tmp";
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR", "TMP", "TEMP"}) {
        if (auto value = environment(name); value && !value->empty()) {
            base = *value;
            break;
        }
    }
    const std::string file = "discord-ipc-" + std::to_string(index);
    return {base / file, base / "app" / "com.discordapp.Discord" / file,
            base / "snap.discord" / file};
}

LinuxIpcConnector::LinuxIpcConnector(Environment environment)
    : m_environment(std::move(environment)) {}

IpcOpenResult LinuxIpcConnector::open(unsigned index) {
    // When no place accepts, report the most telling reason: someone else's Discord first,
    // then a refusal, then a full backlog; anything else leaves no trace.
    bool other_session = false;
    bool denied = false;
    bool busy = false;
    bool failed = false;
    for (const auto& path : discord_ipc_paths(m_environment, index)) {
        FileDescriptor socket;
        switch (connect_socket(path, socket)) {
            case ConnectOutcome::connected:
                break;
            case ConnectOutcome::missing:
                continue;
            case ConnectOutcome::busy:
                busy = true;
                continue;
            case ConnectOutcome::denied:
                denied = true;
                continue;
            case ConnectOutcome::failed:
                failed = true;
                continue;
        }
        // When the credentials cannot be read the socket is used, as on other systems.
        if (auto credentials = peer_credentials(socket.get());
            credentials && credentials->uid != ::geteuid()) {
            other_session = true;
            continue;
        }
        return {IpcOpenStatus::connected, std::make_unique<UnixSocketStream>(std::move(socket))};
    }
    if (other_session) return {IpcOpenStatus::other_session, nullptr};
    if (denied) return {IpcOpenStatus::access_denied, nullptr};
    if (busy) return {IpcOpenStatus::busy, nullptr};
    if (failed) return {IpcOpenStatus::failed, nullptr};
    return {IpcOpenStatus::missing, nullptr};
}

std::optional<std::uint32_t> LinuxIpcConnector::server_pid(unsigned index) {
    for (const auto& path : discord_ipc_paths(m_environment, index)) {
        FileDescriptor socket;
        if (connect_socket(path, socket) != ConnectOutcome::connected) continue;
        auto credentials = peer_credentials(socket.get());
        if (!credentials || credentials->pid <= 0) return std::nullopt;
        return static_cast<std::uint32_t>(credentials->pid);
    }
    return std::nullopt;
}

LinuxProcessStanding::LinuxProcessStanding(std::filesystem::path proc_root)
    : m_proc_root(std::move(proc_root)) {}

bool LinuxProcessStanding::runs_elevated(std::uint32_t pid) const {
    auto uid = effective_uid(m_proc_root, pid);
    return !uid || *uid == 0;
}

bool LinuxProcessStanding::in_other_session(std::uint32_t pid) const {
    auto uid = effective_uid(m_proc_root, pid);
    return uid && *uid != ::geteuid();
}

}  // namespace vantorel
