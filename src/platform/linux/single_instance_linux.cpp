/*
 * Decides whether this launch becomes the running instance or hands its launch to the one already
 * running. claim tries a non-blocking exclusive flock on the lock file. The process that gets it
 * binds a listening Unix socket whose GLib sources accept same-user peers, collect each message
 * until the sender closes its side, answer one byte and give the decoded hand-over to the
 * callback. A process that finds the lock taken goes through hand_over: it retries the connection
 * while the holder may still be starting, sends its encoded launch, half-closes and waits for that
 * byte. The listener, held in m_listener, always goes before the lock is let go, both in the
 * destructor and in release.
 */
#include "platform/linux/single_instance_linux.hpp"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <iostream>
#include <map>
#include <thread>
#include <utility>

namespace vantorel {

namespace {

// A second launch waits this long for a running instance that has the lock but does not listen
// yet (it is still starting): 40 tries, 25 ms apart.
constexpr int connect_attempts = 40;
// With these two values a second launch gives up after about 40 × 25 ms = 1 s of failed connects
// and reports not_reached.
constexpr auto connect_pause = std::chrono::milliseconds(25);
// How long either side waits for the other once connected.
constexpr int peer_timeout_seconds = 10;
// Hand-overs in flight at once; more are turned away until one ends.
constexpr std::size_t connection_limit = 16;

// Takes the error number as an argument, because a close made after the failing call may change
// errno before the message is built; the text reads "<what>: <strerror text>".
Error system_error(std::string_view what, int error_number) {
    return fail(std::string(what) + ": " + std::strerror(error_number));
}

// The path is copied with its terminating NUL, so a path whose length equals sizeof sun_path is
// refused: with Linux's 108-byte sun_path, paths of up to 107 characters pass.
Result<sockaddr_un> socket_address(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    if (text.size() >= sizeof address.sun_path) {
        return fail("The path " + text + " is too long for a socket");
    }
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

// Any failure to read the peer's credentials, or a short ucred, counts as another user; only a
// peer whose uid equals this process's real uid is accepted.
bool peer_is_this_user(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
    return size == sizeof credentials && credentials.uid == ::getuid();
}

// Bounds each blocking send and recv on fd to peer_timeout_seconds, so a hand-over to an instance
// that stops reading fails after 10 s instead of hanging; a failing setsockopt leaves the calls
// unbounded.
void set_timeouts(int fd) {
    timeval timeout{peer_timeout_seconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
}

}  // namespace

Result<std::filesystem::path> single_instance_folder(const Environment& environment,
                                                     std::string_view identifier) {
    // An unset, empty or relative XDG_RUNTIME_DIR, or one that is not a folder, falls through to
    // the /tmp folder; the error from is_directory is only there to avoid an exception.
    if (auto runtime = environment("XDG_RUNTIME_DIR"); runtime && !runtime->empty()) {
        std::filesystem::path folder(*runtime);
        std::error_code error;
        if (folder.is_absolute() && std::filesystem::is_directory(folder, error)) return folder;
    }
    // /tmp is shared by every user: the folder must be ours alone, or another user could take
    // the socket's place and read what a launch hands over.
    std::filesystem::path folder = std::filesystem::path("/tmp") /
                                   (std::string(identifier) + "-" + std::to_string(::getuid()));
    // EEXIST is allowed because an earlier run may have made the folder; whether an existing entry
    // may be used is decided by the lstat checks below.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return system_error("Cannot create " + folder.string(), errno);
    }
    struct stat info {};
    // lstat, not stat, so a symbolic link placed at this name is seen as a link and refused by
    // S_ISDIR instead of being followed.
    if (::lstat(folder.c_str(), &info) != 0) {
        return system_error("Cannot use " + folder.string(), errno);
    }
    // Any permission bit for group or others refuses the folder: mode 0755 gives 0755 & 077 = 055,
    // refused; 0700 gives 0, accepted.
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 077) != 0) {
        return fail("The folder " + folder.string() + " is not private to this user");
    }
    return folder;
}

// The running instance's end: the listening socket and the hand-overs being read, all driven
// by the main loop.
struct LinuxSingleInstance::Listener {
    // One accepted hand-over: its socket, the read watch and the deadline timer, and the bytes
    // received so far. owner lets the static GLib callbacks reach the listener's map.
    struct Connection {
        Listener* owner = nullptr;
        int fd = -1;
        guint watch = 0;
        guint timeout = 0;
        std::string message;
    };

    // Kept so the destructor can unlink the socket file it bound.
    std::filesystem::path socket_path;
    int fd = -1;
    guint watch = 0;
    std::function<void(Handover)> on_second_instance;
    // Keyed by socket. The map owns each Connection, and its address is the user data of both of
    // its GLib sources, so an entry must stay until both sources are removed.
    std::map<int, std::unique_ptr<Connection>> connections;

    // Removes each connection's sources before closing its socket. The socket file is unlinked
    // only while a listening descriptor is held; a failed bind sets fd to -1 first.
    ~Listener() {
        for (auto& [connection_fd, connection] : connections) {
            g_source_remove(connection->watch);
            g_source_remove(connection->timeout);
            ::close(connection_fd);
        }
        if (watch != 0) g_source_remove(watch);
        if (fd >= 0) {
            ::close(fd);
            ::unlink(socket_path.c_str());
        }
    }

    // Used by the timeout path. It removes the read watch and, when it is still set, the timer,
    // then closes and erases the entry; an unknown fd is ignored, so a second drop of the same
    // connection does nothing.
    void drop(int connection_fd) {
        auto found = connections.find(connection_fd);
        if (found == connections.end()) return;
        g_source_remove(found->second->watch);
        if (found->second->timeout != 0) g_source_remove(found->second->timeout);
        ::close(connection_fd);
        connections.erase(found);
    }

    // Drains the accept queue: the listening socket is non-blocking, so the loop ends when accept4
    // fails with EAGAIN or any other error. Accepted sockets are non-blocking too, so on_readable
    // never stalls the main loop.
    static gboolean on_connection(gint, GIOCondition, gpointer data) {
        auto* self = static_cast<Listener*>(data);
        for (;;) {
            int connection_fd = ::accept4(self->fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (connection_fd < 0) break;
            // Peers of another user, and every connection past the 16 in flight, are closed
            // without an answer; the sender's recv then reads end of stream and it reports
            // not_reached.
            if (!peer_is_this_user(connection_fd) || self->connections.size() >= connection_limit) {
                ::close(connection_fd);
                continue;
            }
            auto connection = std::make_unique<Connection>();
            connection->owner = self;
            connection->fd = connection_fd;
            // HUP and ERR are watched as well, so a peer that disappears reaches on_readable and
            // ends there through recv's 0 or its error.
            connection->watch = g_unix_fd_add(
                connection_fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                on_readable, connection.get());
            // The deadline runs from the accept, however much has been read since: a sender still
            // writing after 10 s is dropped.
            connection->timeout =
                g_timeout_add_seconds(peer_timeout_seconds, on_timeout, connection.get());
            // The heap object does not move when the unique_ptr moves into the map, so the raw
            // pointer given to both sources stays the same.
            self->connections.emplace(connection_fd, std::move(connection));
        }
        return G_SOURCE_CONTINUE;
    }

    // Fires once when a peer has not finished within peer_timeout_seconds; the connection is
    // dropped with no answer and no callback.
    static gboolean on_timeout(gpointer data) {
        auto* connection = static_cast<Connection*>(data);
        // This source ends by returning; drop must not remove it again.
        connection->timeout = 0;
        connection->owner->drop(connection->fd);
        return G_SOURCE_REMOVE;
    }

    // Reads until the socket would block, into a 16 KiB stack buffer per call, appending to the
    // connection's message; end of stream finishes it with an answer, any other outcome without
    // one.
    static gboolean on_readable(gint, GIOCondition, gpointer data) {
        auto* connection = static_cast<Connection*>(data);
        Listener* self = connection->owner;
        const int connection_fd = connection->fd;
        char buffer[16 * 1024];
        for (;;) {
            ssize_t count = ::recv(connection_fd, buffer, sizeof buffer, 0);
            if (count > 0) {
                // The size is checked before appending, so a message never grows past
                // handover_size_limit; one that reaches exactly the limit is still accepted.
                if (connection->message.size() + static_cast<std::size_t>(count) >
                    handover_size_limit) {
                    self->finish(connection_fd, false);
                    return G_SOURCE_REMOVE;
                }
                connection->message.append(buffer, static_cast<std::size_t>(count));
                continue;
            }
            // recv returns 0 once the sender has shut its writing side, which is how a complete
            // message is marked.
            if (count == 0) {
                self->finish(connection_fd, true);
                return G_SOURCE_REMOVE;
            }
            if (errno == EINTR) continue;
            // Nothing more to read for now; the watch stays for the next readiness.
            if (errno == EAGAIN || errno == EWOULDBLOCK) return G_SOURCE_CONTINUE;
            self->finish(connection_fd, false);
            return G_SOURCE_REMOVE;
        }
    }

    // Ends a connection from inside its own read callback (whose source then ends itself).
    void finish(int connection_fd, bool complete) {
        // The Connection is moved out of the map before anything else, so its message outlives the
        // erased entry for decoding. Only the timer is removed here, because the caller ends the
        // read watch by returning G_SOURCE_REMOVE.
        auto found = connections.find(connection_fd);
        if (found == connections.end()) return;
        std::unique_ptr<Connection> connection = std::move(found->second);
        connections.erase(found);
        g_source_remove(connection->timeout);
        if (complete) {
            // The single answer byte goes only to a complete message; it is sent non-blocking and
            // without SIGPIPE, and hand_over only checks that one byte arrived, not its value.
            const char taken = 1;
            ::send(connection_fd, &taken, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        }
        ::close(connection_fd);
        // A message that was cut off or too long ends here: closed, with no answer and no
        // callback.
        if (!complete || !on_second_instance) return;
        // Decoding happens after the socket is closed, so the sender is already released when the
        // handler runs.
        Handover handover = decode_handover(connection->message);
        // Called from a GLib callback: nothing may propagate out.
        try {
            on_second_instance(std::move(handover));
        } catch (const std::exception& error) {
            std::cerr << "vantorel: handling a second launch failed: " << error.what() << '\n';
        } catch (...) {
            std::cerr << "vantorel: handling a second launch failed\n";
        }
    }
};

// Only stores the folder and identifier; nothing is locked or bound until claim.
LinuxSingleInstance::LinuxSingleInstance(std::filesystem::path folder, std::string identifier)
    : m_folder(std::move(folder)), m_identifier(std::move(identifier)) {}

LinuxSingleInstance::~LinuxSingleInstance() {
    // The socket goes while the lock is still held, so a new instance never loses its own.
    m_listener.reset();
    if (m_lock_fd >= 0) ::close(m_lock_fd);
}

// Same order as the destructor: the listener goes first. m_lock_fd is set to -1 so that a later
// release or the destructor does not close the descriptor again.
void LinuxSingleInstance::release() {
    m_listener.reset();
    if (m_lock_fd >= 0) {
        // Unlocked explicitly: closing alone may leave the lock to be dropped later.
        ::flock(m_lock_fd, LOCK_UN);
        ::close(m_lock_fd);
        m_lock_fd = -1;
    }
}

// Both names come from the folder and the identifier: folder /run/user/1000 and identifier "app"
// give /run/user/1000/app.lock here and /run/user/1000/app.sock below.
std::filesystem::path LinuxSingleInstance::lock_path() const {
    return m_folder / (m_identifier + ".lock");
}

std::filesystem::path LinuxSingleInstance::socket_path() const {
    return m_folder / (m_identifier + ".sock");
}

Result<InstanceRole> LinuxSingleInstance::claim(const Handover& own_launch,
                                                std::function<void(Handover)> on_second_instance) {
    // The socket address is built first, so a socket path that is too long fails before the lock
    // is taken.
    auto address = socket_address(socket_path());
    if (!address) return std::move(address).error();

    // O_CLOEXEC: a program this instance starts must not inherit the lock and outlive it.
    int lock_fd = ::open(lock_path().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock_fd < 0) return system_error("Cannot open " + lock_path().string(), errno);
    // LOCK_NB makes a held lock fail at once: EWOULDBLOCK means another process is the running
    // instance and this launch hands over; any other error is reported.
    if (::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
        int error_number = errno;
        ::close(lock_fd);
        if (error_number == EWOULDBLOCK) return hand_over(own_launch);
        return system_error("Cannot lock " + lock_path().string(), error_number);
    }
    // From here on this object holds the lock.
    m_lock_fd = lock_fd;

    auto listener = std::make_unique<Listener>();
    listener->socket_path = socket_path();
    listener->on_second_instance = std::move(on_second_instance);
    // A socket file left by an instance that crashed is ours to replace: we hold the lock.
    ::unlink(listener->socket_path.c_str());
    // Non-blocking, so that on_connection's accept loop ends once the queue is empty.
    listener->fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listener->fd < 0) return system_error("Cannot create a socket", errno);
    if (::bind(listener->fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
        int error_number = errno;
        ::close(listener->fd);
        listener->fd = -1;
        return system_error("Cannot listen on " + socket_path().string(), error_number);
    }
    // Up to 8 connections may wait to be accepted, for example before the main loop first runs the
    // watch.
    if (::listen(listener->fd, 8) != 0) {
        return system_error("Cannot listen on " + socket_path().string(), errno);
    }
    // The watch runs only once the main loop runs. Until then connections wait in the backlog; a
    // second launch's connect already succeeds, and it waits for the answer byte.
    listener->watch = g_unix_fd_add(listener->fd, G_IO_IN, Listener::on_connection, listener.get());
    m_listener = std::move(listener);
    return InstanceRole::first;
}

// The lock holder may not have bound or be listening on its socket yet, so connect is retried;
// each failed try closes its socket and sleeps connect_pause before making a new one.
Result<InstanceRole> LinuxSingleInstance::hand_over(const Handover& own_launch) const {
    auto address = socket_address(socket_path());
    if (!address) return std::move(address).error();
    int fd = -1;
    for (int attempt = 0; attempt < connect_attempts; ++attempt) {
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return system_error("Cannot create a socket", errno);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0) {
            break;
        }
        ::close(fd);
        fd = -1;
        std::this_thread::sleep_for(connect_pause);
    }
    // All 40 tries failed: no instance could be reached.
    if (fd < 0) return InstanceRole::not_reached;
    // The launch's directory and arguments go to no one but this user's own instance.
    if (!peer_is_this_user(fd)) {
        ::close(fd);
        return InstanceRole::not_reached;
    }
    // The timeouts are set only after connecting; from here every send and recv waits at most
    // peer_timeout_seconds.
    set_timeouts(fd);
    const std::string message = encode_handover(own_launch);
    std::size_t sent = 0;
    while (sent < message.size()) {
        // A partial send continues from the offset already sent. MSG_NOSIGNAL turns a closed peer
        // into an EPIPE error instead of SIGPIPE, and a timed-out send fails the hand-over too.
        ssize_t count = ::send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (count < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return InstanceRole::not_reached;
        }
        sent += static_cast<std::size_t>(count);
    }
    ::shutdown(fd, SHUT_WR);
    char taken = 0;
    ssize_t count = 0;
    // Waits up to 10 s for the answer byte; end of stream (0) or an error means the running
    // instance never took the message.
    do {
        count = ::recv(fd, &taken, 1, 0);
    } while (count < 0 && errno == EINTR);
    ::close(fd);
    return count == 1 ? InstanceRole::handed_over : InstanceRole::not_reached;
}

}  // namespace vantorel
