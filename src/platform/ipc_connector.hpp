#pragma once
// The transport under the Discord client: the local IPC endpoints "discord-ipc-0" to
// "discord-ipc-9" that each running Discord client serves (Unix stream sockets on Linux, named
// pipes on Windows). Only bytes move here; framing, the handshake and the requests belong to
// the Discord client. Used by the engine thread only; an implementation needs no locks.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace vantorel {

// How an exchange on an open stream ended.
enum class IpcIo {
    done,       // every byte was moved
    closed,     // the peer closed the stream (end of data, broken pipe)
    timed_out,  // the time limit ran out first
    failed,     // any other system error
};

// One open stream to a Discord client, open for reading and writing, as IpcConnector::open gives
// it. It lives until it is destroyed, which closes it. Every byte it carries goes through the
// exchange of the connector that opened it, which is what bounds each read and write in time.
class IpcStream {
  public:
    virtual ~IpcStream() = default;

    // Without blocking and without consuming anything: false when the peer has closed its
    // end or the stream is in error; true otherwise, also when unread data is waiting.
    virtual bool is_open() = 0;
};

// What reads one reply off a stream, a piece at a time: it says how many bytes it still needs
// and takes them as they come, so the transport reads no byte past the reply.
class IpcReply {
  public:
    virtual ~IpcReply() = default;

    // How many more bytes the reply needs at least; 0 once it is whole, or once it has seen
    // enough to be judged (a frame too long to read).
    virtual std::size_t wanted() const = 0;

    // The next bytes of the stream: at least one, at most what wanted() asked for.
    virtual void take(std::span<const std::byte> bytes) = 0;
};

// One stream's part of IpcConnector::exchange: all of `request` is written, then `reply` (when
// set) is given the bytes that follow until it wants no more.
struct IpcExchange {
    IpcStream* stream = nullptr;
    std::span<const std::byte> request;
    IpcReply* reply = nullptr;
    // How it ended, set by exchange: `done` when the request was written and the reply is
    // whole; otherwise what stopped it.
    IpcIo end = IpcIo::failed;
};

// What opening the endpoint of one index gave.
enum class IpcOpenStatus {
    connected,      // `stream` is set
    missing,        // nothing serves this index (no endpoint, or a stale one nobody listens on)
    busy,           // every instance stayed busy through the retries
    access_denied,  // the system refused access (EACCES, ERROR_ACCESS_DENIED)
    other_session,  // served by another user or Windows session; closed again at once
    failed,         // any other error
};

struct IpcOpenResult {
    IpcOpenStatus status = IpcOpenStatus::missing;
    std::unique_ptr<IpcStream> stream;  // only with `connected`
};

class IpcConnector {
  public:
    // Discord clients serve the indices 0 to 9.
    static constexpr unsigned max_index = 9;

    virtual ~IpcConnector() = default;

    // Opens the endpoint "discord-ipc-<index>" for reading and writing, existing only (nothing
    // is created). Retries a busy endpoint as the OS needs (Windows: 3 attempts 300 ms apart).
    // An endpoint whose server runs as another user or in another session is closed again and
    // reported as `other_session`; when the server's identity cannot be read, it is used.
    // Never throws.
    virtual IpcOpenResult open(unsigned index) = 0;

    // For the diagnostics: the process id of the server of "discord-ipc-<index>", found by a
    // brief open that is closed at once without anything sent (read-only where the OS allows
    // one, and without busy retries). None when the endpoint cannot be opened or the id cannot
    // be read.
    virtual std::optional<std::uint32_t> server_pid(unsigned index) = 0;

    // Runs every exchange at once, each within `limit` of its own from the call: a client that
    // never reads what it is sent or never answers, whatever its buffers, takes no time from
    // the others, and the call returns once each exchange has ended, at most `limit` later.
    // What is already waiting in a stream, and a write it takes at once, still go through when
    // the limit is spent. An exchange that ends otherwise than `done` may leave its stream in
    // the middle of a frame: that stream should be dropped. A peer that has gone away ends its
    // exchange `closed` and never raises SIGPIPE. Every stream must come from this connector's
    // open(), each at most once in a call; any other ends `failed`.
    virtual void exchange(std::span<IpcExchange> exchanges, std::chrono::milliseconds limit) = 0;
};

// What the diagnostics need to know of the process that serves an endpoint.
class ProcessStanding {
  public:
    virtual ~ProcessStanding() = default;

    // Whether process `pid` runs with more rights than a normal user (Windows: the token is
    // elevated; Linux: it runs as root). Also true when that cannot be read.
    virtual bool runs_elevated(std::uint32_t pid) const = 0;

    // Whether process `pid` runs for another user or Windows session than this program (Linux:
    // another effective user id). False when either side cannot be read.
    virtual bool in_other_session(std::uint32_t pid) const = 0;
};

}  // namespace vantorel
