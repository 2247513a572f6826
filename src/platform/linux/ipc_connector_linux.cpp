#include "platform/linux/ipc_connector_linux.hpp"
#include "platform/linux/file_descriptor_linux.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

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

// What one send or receive that does not wait gave.
enum class Attempt { moved, would_block, closed, failed };

Attempt send_now(int fd, std::span<const std::byte> bytes, std::size_t& count) {
    for (;;) {
        // MSG_NOSIGNAL: a Discord that quit must not end this program with SIGPIPE.
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            count = static_cast<std::size_t>(sent);
            return Attempt::moved;
        }
        if (sent == 0) return Attempt::failed;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return Attempt::would_block;
        if (errno == EPIPE || errno == ECONNRESET || errno == ENOTCONN) return Attempt::closed;
        return Attempt::failed;
    }
}

Attempt receive_now(int fd, std::span<std::byte> buffer, std::size_t& count) {
    for (;;) {
        const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (got > 0) {
            count = static_cast<std::size_t>(got);
            return Attempt::moved;
        }
        if (got == 0) return Attempt::closed;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return Attempt::would_block;
        if (errno == ECONNRESET) return Attempt::closed;
        return Attempt::failed;
    }
}

IpcIo ended(Attempt attempt) { return attempt == Attempt::closed ? IpcIo::closed : IpcIo::failed; }

// A connected socket, set not to block: its bytes move only in LinuxIpcConnector::exchange.
class UnixSocketStream final : public IpcStream {
  public:
    explicit UnixSocketStream(FileDescriptor socket) : m_socket(std::move(socket)) {}

    bool is_open() override {
        pollfd entry{m_socket.get(), static_cast<short>(POLLIN | POLLRDHUP), 0};
        int ready = 0;
        do {
            ready = ::poll(&entry, 1, 0);
        } while (ready < 0 && errno == EINTR);
        if (ready < 0) return false;
        return (entry.revents & (POLLHUP | POLLERR | POLLRDHUP | POLLNVAL)) == 0;
    }

    int fd() const { return m_socket.get(); }

  private:
    FileDescriptor m_socket;
};

// One exchange of LinuxIpcConnector::exchange on its socket: it moves what it can without
// waiting, and says what it waits for next.
class SocketExchange {
  public:
    SocketExchange(IpcExchange& exchange, int fd) : m_exchange(&exchange), m_fd(fd) {}

    // Moves every byte that can go now; true once the exchange has ended (its `end` is set).
    bool advance(std::span<std::byte> buffer) {
        IpcExchange& exchange = *m_exchange;
        while (writing()) {
            std::size_t count = 0;
            const Attempt attempt = send_now(m_fd, exchange.request.subspan(m_written), count);
            if (attempt == Attempt::would_block) return false;
            if (attempt != Attempt::moved) return finish(ended(attempt));
            m_written += count;
        }
        while (exchange.reply != nullptr) {
            const std::size_t wanted = exchange.reply->wanted();
            if (wanted == 0) break;
            std::size_t count = 0;
            const Attempt attempt =
                receive_now(m_fd, buffer.first(std::min(wanted, buffer.size())), count);
            if (attempt == Attempt::would_block) return false;
            if (attempt != Attempt::moved) return finish(ended(attempt));
            exchange.reply->take(buffer.first(count));
        }
        return finish(IpcIo::done);
    }

    bool finish(IpcIo how) {
        m_exchange->end = how;
        return true;
    }

    // What poll is to wait for. Hang-ups wake it too: the next send or receive reports them.
    pollfd wait() const { return {m_fd, static_cast<short>(writing() ? POLLOUT : POLLIN), 0}; }

  private:
    bool writing() const { return m_written < m_exchange->request.size(); }

    IpcExchange* m_exchange;
    int m_fd;
    std::size_t m_written = 0;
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

void LinuxIpcConnector::exchange(std::span<IpcExchange> exchanges,
                                 std::chrono::milliseconds limit) {
    const auto deadline = SteadyClock::now() + limit;
    std::vector<SocketExchange> running;
    running.reserve(exchanges.size());
    for (IpcExchange& exchange : exchanges) {
        const auto* stream = dynamic_cast<const UnixSocketStream*>(exchange.stream);
        if (stream == nullptr) {
            exchange.end = IpcIo::failed;
            continue;
        }
        running.emplace_back(exchange, stream->fd());
    }
    if (running.empty()) return;
    std::vector<std::byte> buffer(std::size_t{64} * 1024);
    std::vector<pollfd> waits;
    for (;;) {
        std::erase_if(running, [&](SocketExchange& exchange) { return exchange.advance(buffer); });
        if (running.empty()) return;
        if (millis_left(deadline) == 0) {
            for (SocketExchange& exchange : running) exchange.finish(IpcIo::timed_out);
            return;
        }
        waits.clear();
        for (const SocketExchange& exchange : running) waits.push_back(exchange.wait());
        if (::poll(waits.data(), waits.size(), millis_left(deadline)) < 0 && errno != EINTR) {
            for (SocketExchange& exchange : running) exchange.finish(IpcIo::failed);
            return;
        }
    }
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
