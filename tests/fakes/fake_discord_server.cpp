/*
 * Runs a scripted Discord IPC server on a Unix socket with one background thread, run(), which
 * polls a wake pipe, the listening socket and every client. Each round it accepts new connections,
 * reads all waiting bytes, splits them into frames (an 8-byte little-endian header of opcode and
 * length, then the payload), and records each frame under m_mutex. Unless the client has gone
 * silent, answer() then replies as the script says. trickle() sends timed events and picks the
 * poll timeout. settle() and stop() reach the thread by writing to the wake pipe.
 */
#include "fakes/fake_discord_server.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <system_error>

namespace vantorel::testing {

namespace {

// The handshake scripts "oversized" and "largest" are built on this size: one announces a byte
// more than it, the other sends exactly it.
constexpr std::uint32_t largest_payload = 1'048'576;

// The copy includes the terminating NUL, so a path of sizeof(sun_path) bytes or more is refused
// instead of being cut short.
sockaddr_un socket_address(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    if (text.size() >= sizeof(address.sun_path)) {
        throw std::runtime_error("socket path too long: " + text);
    }
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

// The length is passed apart from the payload so a header can announce bytes that never follow.
// For example, opcode 1 and length 5 give 01 00 00 00 05 00 00 00, then the payload.
std::string frame_bytes(std::uint32_t opcode, std::uint32_t length, const std::string& payload) {
    std::string bytes;
    for (int shift = 0; shift < 32; shift += 8)
        bytes += static_cast<char>((opcode >> shift) & 0xFF);
    for (int shift = 0; shift < 32; shift += 8)
        bytes += static_cast<char>((length >> shift) & 0xFF);
    return bytes + payload;
}

// Reads the four bytes at `offset` as little-endian by shifting in from the highest byte down, so
// 05 00 00 00 gives 5. The caller makes sure that offset + 4 bytes are present.
std::uint32_t read_u32(const std::string& bytes, std::size_t offset) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value =
            (value << 8) | static_cast<unsigned char>(bytes[offset + static_cast<std::size_t>(i)]);
    }
    return value;
}

// The handshake answer for HandshakeReply::ready, and the start of the padded
// HandshakeReply::largest reply.
nlohmann::json ready_event() {
    return {{"cmd", "DISPATCH"},
            {"evt", "READY"},
            {"nonce", nullptr},
            {"data",
             {{"v", 1},
              {"config", {{"cdn_host", "cdn.example.test"}, {"environment", "production"}}},
              {"user", {{"id", "1"}, {"username", "tester"}}}}}};
}

}  // namespace

// Per-connection state, touched only by the run thread, so none of it needs the mutex. `buffer`
// holds bytes read but not yet a whole frame. `next_event` is set only once a request is answered
// with a trickle.
struct FakeDiscordServer::Client {
    int fd = -1;
    std::string buffer;
    bool silent = false;  // hangs: reads on, answers nothing
    std::optional<std::chrono::steady_clock::time_point> next_event;  // trickles
    std::chrono::milliseconds trickle_interval{0};
};

FakeDiscordServer::FakeDiscordServer(std::filesystem::path path, FakeDiscordScript script)
    : m_path(std::move(path)), m_script(std::move(script)) {
    // Listening starts here, so a failure to bind or listen throws out of the constructor.
    start();
}

FakeDiscordServer::~FakeDiscordServer() { stop(); }

// Stops any running instance first, so calling start() again closes the old thread and socket
// before binding the same path. The listening socket is non-blocking so that the accept4 loop in
// run() ends on EAGAIN.
void FakeDiscordServer::start() {
    stop();
    const sockaddr_un address = socket_address(m_path);
    m_listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_listen_fd < 0) throw std::system_error(errno, std::generic_category(), "socket");
    if (::bind(m_listen_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(m_listen_fd, 16) != 0) {
        const int error = errno;
        ::close(m_listen_fd);
        m_listen_fd = -1;
        throw std::system_error(error, std::generic_category(), "listen at " + m_path.string());
    }
    int pipe_fds[2];
    // Both ends are non-blocking: the drain loop in run() stops once the pipe is empty, and wake()
    // never blocks on a full pipe.
    if (::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe");
    }
    m_wake_read = pipe_fds[0];
    m_wake_write = pipe_fds[1];
    {
        std::lock_guard lock(m_mutex);
        m_stopping = false;
    }
    m_thread = std::thread([this] { run(); });
}

// Does nothing when no thread runs. The flag is set before the wake, so the woken thread sees it
// after its poll. The thread is joined before the descriptors close, so it never uses a closed
// one.
void FakeDiscordServer::stop() {
    if (!m_thread.joinable()) return;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    wake();
    m_thread.join();
    ::close(m_listen_fd);
    ::close(m_wake_read);
    ::close(m_wake_write);
    m_listen_fd = m_wake_read = m_wake_write = -1;
    std::error_code ignored;
    // Removing the file frees the path for start(); errors such as the file already being gone are
    // ignored.
    std::filesystem::remove(m_path, ignored);
    std::lock_guard lock(m_mutex);
    // The thread closed every client on its way out, so no connection is open any more.
    m_open = 0;
    // Whoever waits for a settle would wait for a thread that is gone.
    m_settled = m_settle_requested;
    m_settled_changed.notify_all();
}

void FakeDiscordServer::set_script(FakeDiscordScript script) {
    std::lock_guard lock(m_mutex);
    m_script = std::move(script);
}

// Any byte makes the next poll return. If the pipe is full, the write fails, but the bytes already
// waiting still wake the thread.
void FakeDiscordServer::wake() {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(m_wake_write, &byte, 1);
}

// Returns at once when no thread runs. Each call takes a new target number. run() reads
// m_settle_requested after draining the wake pipe and marks it settled only after serving every
// client. Example: two callers get targets 1 and 2, and a round that read 2 releases both.
void FakeDiscordServer::settle() {
    std::unique_lock lock(m_mutex);
    if (!m_thread.joinable()) return;
    const std::uint64_t target = ++m_settle_requested;
    // The mutex is released around the wake so the thread is not held up on it while the byte is
    // written.
    lock.unlock();
    wake();
    lock.lock();
    m_settled_changed.wait(lock, [&] { return m_settled >= target; });
}

std::vector<ReceivedFrame> FakeDiscordServer::frames() const {
    std::lock_guard lock(m_mutex);
    // Returns a copy, so callers can go through it without holding the lock.
    return m_frames;
}

// Keeps only opcode-1 frames whose cmd is SET_ACTIVITY and whose "args" object has an "activity"
// key. That activity may be any JSON value, null included.
std::vector<nlohmann::json> FakeDiscordServer::activities() const {
    std::vector<nlohmann::json> out;
    for (const auto& frame : frames()) {
        const auto& payload = frame.payload;
        if (frame.opcode == 1 && payload.is_object() &&
            payload.value("cmd", "") == "SET_ACTIVITY" && payload.contains("args") &&
            payload["args"].is_object() && payload["args"].contains("activity")) {
            out.push_back(payload["args"]["activity"]);
        }
    }
    return out;
}

std::optional<nlohmann::json> FakeDiscordServer::activity_with_details(
    std::string_view details) const {
    for (const auto& activity : activities()) {
        if (activity.is_object() && activity.value("details", "") == details) return activity;
    }
    return std::nullopt;
}

std::vector<std::string> FakeDiscordServer::handshake_client_ids() const {
    std::vector<std::string> out;
    for (const auto& frame : frames()) {
        if (frame.opcode == 0 && frame.payload.is_object()) {
            out.push_back(frame.payload.value("client_id", ""));
        }
    }
    return out;
}

std::size_t FakeDiscordServer::bytes_received() const {
    std::lock_guard lock(m_mutex);
    return m_bytes;
}

std::size_t FakeDiscordServer::open_connections() const {
    std::lock_guard lock(m_mutex);
    return m_open;
}

bool FakeDiscordServer::send_raw(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t count = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count > 0) {
            sent += static_cast<std::size_t>(count);
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd entry{fd, POLLOUT, 0};
            ::poll(&entry, 1, 1000);
            continue;
        }
        return false;
    }
    return true;
}

bool FakeDiscordServer::send_frame(int fd, std::uint32_t opcode, const std::string& payload) {
    return send_raw(fd, frame_bytes(opcode, static_cast<std::uint32_t>(payload.size()), payload));
}

// A false return closes the connection. The script is copied under the lock, so set_script() may
// change it between frames but never in the middle of one answer. Opcode 0 is taken as the
// handshake; any other opcode is taken as a request.
bool FakeDiscordServer::answer(Client& client, const ReceivedFrame& frame) {
    FakeDiscordScript script;
    {
        std::lock_guard lock(m_mutex);
        script = m_script;
    }
    if (frame.opcode == 0) {
        switch (script.handshake) {
            case HandshakeReply::ready:
                return send_frame(client.fd, 1, ready_event().dump());
            case HandshakeReply::refuse_with_code:
                // Sends a close frame (opcode 2), ignores whether it was sent, and returns false
                // so the connection is closed.
                send_frame(client.fd, 2,
                           nlohmann::json{{"code", 4000}, {"message", script.message}}.dump());
                return false;
            case HandshakeReply::error_event:
                return send_frame(client.fd, 1,
                                  nlohmann::json{{"cmd", "DISPATCH"},
                                                 {"evt", "ERROR"},
                                                 {"data", {{"code", 4000}}},
                                                 {"message", script.message}}
                                      .dump());
            case HandshakeReply::garbage:
                return send_frame(client.fd, 1, "this is not {json");
            case HandshakeReply::empty:
                return send_frame(client.fd, 1, "");
            case HandshakeReply::oversized:
                // Sends only the header. No payload follows, so the reader must reject the frame
                // from the length alone.
                return send_raw(client.fd, frame_bytes(1, largest_payload + 1, ""));
            case HandshakeReply::largest: {
                std::string payload = ready_event().dump();
                // The padding is spaces after the closing brace, so the payload is still valid
                // JSON at exactly largest_payload bytes.
                payload.resize(largest_payload, ' ');
                return send_frame(client.fd, 1, payload);
            }
            case HandshakeReply::hang:
                client.silent = true;
                return true;
            case HandshakeReply::close:
                return false;
        }
        return false;
    }

    // The nonce is empty when the payload is not an object or has no "nonce".
    const std::string nonce =
        frame.payload.is_object() ? frame.payload.value("nonce", std::string()) : std::string();
    nlohmann::json reply_to = frame.payload.is_object() ? frame.payload : nlohmann::json::object();
    nlohmann::json activity = nullptr;
    if (reply_to.contains("args") && reply_to["args"].is_object()) {
        activity = reply_to["args"].value("activity", nlohmann::json());
    }
    const nlohmann::json answer_frame = {
        {"cmd", "SET_ACTIVITY"}, {"data", activity}, {"evt", nullptr}, {"nonce", nonce}};
    const nlohmann::json event_frame = {
        {"cmd", "DISPATCH"}, {"data", nlohmann::json::object()}, {"evt", "ACTIVITY_JOIN"}};
    switch (script.request) {
        case RequestReply::answer:
            return send_frame(client.fd, 1, answer_frame.dump());
        case RequestReply::error_with_data:
            return send_frame(
                client.fd, 1,
                nlohmann::json{{"cmd", "SET_ACTIVITY"},
                               {"data", {{"code", 4000}, {"message", script.message}}},
                               {"evt", "ERROR"},
                               {"nonce", nonce}}
                    .dump());
        case RequestReply::error_without_data:
            return send_frame(
                client.fd, 1,
                nlohmann::json{{"cmd", "SET_ACTIVITY"}, {"evt", "ERROR"}, {"nonce", nonce}}.dump());
        case RequestReply::events_then_answer:
            for (int i = 0; i < script.events_before_answer; ++i) {
                if (!send_frame(client.fd, 1, event_frame.dump())) return false;
            }
            return send_frame(client.fd, 1, answer_frame.dump());
        case RequestReply::no_answer: {
            // Five frames that are not our answer: an event, an answer to another request and
            // values that are not objects; the sixth would fail the request if it were read.
            const std::string others[] = {
                event_frame.dump(),
                nlohmann::json{{"cmd", "SET_ACTIVITY"}, {"evt", nullptr}, {"nonce", "other"}}
                    .dump(),
                "[1,2,3]", "\"text\"", "not json"};
            for (const auto& other : others) {
                if (!send_frame(client.fd, 1, other)) return false;
            }
            return send_frame(client.fd, 1,
                              nlohmann::json{{"cmd", "SET_ACTIVITY"},
                                             {"data", {{"message", "sixth frame was read"}}},
                                             {"evt", "ERROR"},
                                             {"nonce", nonce}}
                                  .dump());
        }
        // From now on the client's frames are recorded but not answered. The first event goes out
        // one interval from now, sent by trickle().
        case RequestReply::trickle:
            client.silent = true;
            client.trickle_interval = script.trickle_interval;
            client.next_event = std::chrono::steady_clock::now() + script.trickle_interval;
            return true;
        case RequestReply::hang:
            client.silent = true;
            return true;
        case RequestReply::close:
            return false;
    }
    return false;
}

// Returns the poll timeout in milliseconds: -1 (wait without end) when no client trickles. A
// client that is several intervals late gets one event per call; its next time advances by a
// single interval, so it stays due and the timeout comes out 0. Example: interval 4500 ms, due 10
// ms ago, gives one event and a timeout of 4490 ms.
int FakeDiscordServer::trickle(std::vector<Client>& clients) {
    const nlohmann::json event_frame = {
        {"cmd", "DISPATCH"}, {"data", nlohmann::json::object()}, {"evt", "ACTIVITY_JOIN"}};
    const auto now = std::chrono::steady_clock::now();
    int wait = -1;
    for (auto& client : clients) {
        if (!client.next_event) continue;
        if (*client.next_event <= now) {
            send_frame(client.fd, 1, event_frame.dump());
            *client.next_event += client.trickle_interval;
        }
        // Rounded up so poll does not wake a millisecond before the event is due.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*client.next_event - now);
        const int millis = left.count() < 0 ? 0 : static_cast<int>(left.count());
        if (wait < 0 || millis < wait) wait = millis;
    }
    return wait;
}

// First reads the socket until EAGAIN; a read of 0 means the peer closed. Then it takes every
// whole frame from the buffer and leaves a partial one for the next round. Each frame is recorded
// before it is answered, so frames() shows it even when the answer closes the connection.
bool FakeDiscordServer::serve(Client& client) {
    for (;;) {
        char chunk[65536];
        const ssize_t count = ::recv(client.fd, chunk, sizeof(chunk), MSG_DONTWAIT);
        if (count > 0) {
            client.buffer.append(chunk, static_cast<std::size_t>(count));
            std::lock_guard lock(m_mutex);
            m_bytes += static_cast<std::size_t>(count);
            continue;
        }
        if (count == 0) return false;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        return false;
    }
    while (client.buffer.size() >= 8) {
        const std::uint32_t length = read_u32(client.buffer, 4);
        // Example: 13 buffered bytes with length 5 make one frame and empty the buffer; with
        // length 6 the loop waits for one more byte.
        if (client.buffer.size() < 8 + std::size_t{length}) break;
        ReceivedFrame frame;
        frame.opcode = read_u32(client.buffer, 0);
        frame.received_at = std::chrono::steady_clock::now();
        frame.payload = nlohmann::json::parse(client.buffer.substr(8, length), nullptr, false);
        if (frame.payload.is_discarded()) frame.payload = nullptr;
        client.buffer.erase(0, 8 + std::size_t{length});
        {
            std::lock_guard lock(m_mutex);
            m_frames.push_back(frame);
        }
        if (client.silent) continue;
        if (!answer(client, frame)) return false;
    }
    return true;
}

// Each round sends due trickle events, polls, drains the wake pipe, checks for stop and reads the
// settle request, accepts, serves every client, and then marks the settle done.
void FakeDiscordServer::run() {
    std::vector<Client> clients;
    for (;;) {
        const int wait = trickle(clients);
        std::vector<pollfd> entries;
        entries.push_back({m_wake_read, POLLIN, 0});
        entries.push_back({m_listen_fd, POLLIN, 0});
        for (const auto& client : clients) entries.push_back({client.fd, POLLIN, 0});
        // A poll error other than EINTR ends the thread, just as a stop does.
        if (::poll(entries.data(), entries.size(), wait) < 0 && errno != EINTR) break;

        // Drained before the flags are read: a wake-up that comes after the read then stays in
        // the pipe and ends the next poll, instead of being swallowed here unseen.
        if (entries[0].revents != 0) {
            char drain[64];
            while (::read(m_wake_read, drain, sizeof(drain)) > 0) {
            }
        }
        std::uint64_t settle_target = 0;
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping) break;
            settle_target = m_settle_requested;
        }
        for (;;) {
            // Accepts every waiting connection until the non-blocking socket reports none.
            const int fd = ::accept4(m_listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) break;
            clients.push_back({fd, {}, false, std::nullopt, {}});
            std::lock_guard lock(m_mutex);
            ++m_open;
        }
        // Every client is read on every round, which also drains what arrived before a settle.
        for (auto it = clients.begin(); it != clients.end();) {
            if (serve(*it)) {
                ++it;
                continue;
            }
            ::close(it->fd);
            it = clients.erase(it);
            std::lock_guard lock(m_mutex);
            --m_open;
        }
        std::lock_guard lock(m_mutex);
        if (settle_target > m_settled) {
            m_settled = settle_target;
            m_settled_changed.notify_all();
        }
    }
    // Only the client sockets are closed here; stop() closes the listening socket and the pipe
    // after the join.
    for (const auto& client : clients) ::close(client.fd);
}

// Binding creates the socket file. Closing without listen or unlink leaves a file that refuses
// connections. errno is saved before close, since close may change it.
void make_stale_socket(const std::filesystem::path& path) {
    const sockaddr_un address = socket_address(path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "socket");
    const bool bound =
        ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    const int error = errno;
    ::close(fd);
    if (!bound) throw std::system_error(error, std::generic_category(), "bind");
}

}  // namespace vantorel::testing
