#include "platform/windows/ipc_connector_windows.hpp"

#include "platform/windows/win32_windows.hpp"

#include <algorithm>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "platform/windows/utf16_windows.hpp"

namespace vantorel {

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// The longest single ReadFile/WriteFile: frames are far smaller, but a DWORD must hold it.
constexpr std::size_t max_chunk = 1U << 20;

bool sessions_differ(std::uint32_t pid) {
    DWORD theirs = 0;
    DWORD ours = 0;
    return ProcessIdToSessionId(pid, &theirs) &&
           ProcessIdToSessionId(GetCurrentProcessId(), &ours) && theirs != ours;
}

IpcIo io_error(DWORD error) {
    switch (error) {
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA:
        case ERROR_PIPE_NOT_CONNECTED:
        case ERROR_HANDLE_EOF:
            return IpcIo::closed;
        default:
            return IpcIo::failed;
    }
}

IpcOpenStatus open_error(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_BAD_PATHNAME:
            return IpcOpenStatus::missing;
        case ERROR_PIPE_BUSY:
            return IpcOpenStatus::busy;
        case ERROR_ACCESS_DENIED:
            return IpcOpenStatus::access_denied;
        default:
            return IpcOpenStatus::failed;
    }
}

// Whole milliseconds left of `limit` since `start`, as a wait time WaitForSingleObject takes;
// never INFINITE, so a huge limit is still a limit.
DWORD wait_left(steady_clock::time_point start, milliseconds limit) {
    const auto elapsed = std::chrono::duration_cast<milliseconds>(steady_clock::now() - start);
    if (elapsed >= limit) return 0;
    const auto left = (limit - elapsed).count();
    constexpr auto longest = static_cast<long long>(INFINITE) - 1;
    return static_cast<DWORD>(std::min<long long>(left, longest));
}

// A pipe opened for overlapped I/O, with an event of its own that its operations signal. Its
// bytes move only in WindowsIpcConnector::exchange.
class PipeStream final : public IpcStream {
  public:
    PipeStream(UniqueHandle pipe, UniqueHandle event)
        : m_pipe(std::move(pipe)), m_event(std::move(event)) {}

    bool is_open() override {
        DWORD available = 0;
        return PeekNamedPipe(m_pipe.get(), nullptr, 0, nullptr, &available, nullptr) != FALSE;
    }

    HANDLE handle() const { return m_pipe.get(); }
    HANDLE event() const { return m_event.get(); }

  private:
    UniqueHandle m_pipe;
    UniqueHandle m_event;
};

// One exchange on its pipe: one overlapped operation at a time, the writes of the request and
// then the reads of the reply, each signalling the pipe's event when it completes. Nothing here
// waits: the caller waits on the events of every pipe at once.
class PipeExchange {
  public:
    PipeExchange(IpcExchange& exchange, const PipeStream& pipe)
        : m_exchange(exchange), m_pipe(pipe.handle()), m_event(pipe.event()) {}
    PipeExchange(const PipeExchange&) = delete;
    PipeExchange& operator=(const PipeExchange&) = delete;
    // The buffers and the OVERLAPPED must outlive an operation, also when an exception ends the
    // exchanges early.
    ~PipeExchange() { cancel(); }

    bool ended() const { return m_ended; }
    HANDLE event() const { return m_event; }

    // Takes the result of an operation that completed and starts the next, until one is pending
    // or the exchange has ended.
    void advance() {
        while (!m_ended) {
            if (!m_pending) {
                start();
                continue;
            }
            DWORD moved = 0;
            if (!GetOverlappedResult(m_pipe, &m_overlapped, &moved, FALSE)) {
                const DWORD error = GetLastError();
                if (error == ERROR_IO_INCOMPLETE) return;
                m_pending = false;
                // A message-mode pipe hands out part of a longer message this way.
                if (error != ERROR_MORE_DATA) {
                    finish(io_error(error));
                    return;
                }
            }
            m_pending = false;
            take(moved);
        }
    }

    // The time is up: what is pending is cancelled, and what completed before still counts.
    void give_up(IpcIo how) {
        if (const std::optional<DWORD> moved = cancel(); moved && !m_ended) take(*moved);
        if (!m_ended) finish(whole() ? IpcIo::done : how);
    }

  private:
    void start() {
        const bool writing = m_written < m_exchange.request.size();
        const std::size_t wanted =
            writing || m_exchange.reply == nullptr ? 0 : m_exchange.reply->wanted();
        if (!writing && wanted == 0) {
            finish(IpcIo::done);
            return;
        }
        m_writing = writing;
        m_overlapped = OVERLAPPED{};
        m_overlapped.hEvent = m_event;
        ResetEvent(m_event);
        BOOL started = FALSE;
        if (writing) {
            const auto chunk =
                static_cast<DWORD>(std::min(m_exchange.request.size() - m_written, max_chunk));
            started = WriteFile(m_pipe, m_exchange.request.data() + m_written, chunk, nullptr,
                                &m_overlapped);
        } else {
            m_buffer.resize(std::min(wanted, max_chunk));
            started = ReadFile(m_pipe, m_buffer.data(), static_cast<DWORD>(m_buffer.size()),
                               nullptr, &m_overlapped);
        }
        if (!started) {
            const DWORD error = GetLastError();
            if (error != ERROR_IO_PENDING && error != ERROR_MORE_DATA) {
                finish(io_error(error));
                return;
            }
        }
        // Also when it completed at once: advance() takes its result from the OVERLAPPED.
        m_pending = true;
    }

    void take(DWORD moved) {
        if (m_writing) {
            // A write that moves nothing would repeat for ever; the peer is gone for us.
            if (moved == 0) {
                finish(IpcIo::failed);
                return;
            }
            m_written += moved;
        } else if (moved > 0) {
            m_exchange.reply->take(std::span<const std::byte>(m_buffer.data(), moved));
        }
    }

    // Cancels the pending operation and waits until the system has let go of its buffer and
    // the OVERLAPPED. What it moved when it completed before the cancel reached it.
    std::optional<DWORD> cancel() {
        if (!m_pending) return std::nullopt;
        CancelIoEx(m_pipe, &m_overlapped);
        DWORD moved = 0;
        const BOOL completed = GetOverlappedResult(m_pipe, &m_overlapped, &moved, TRUE);
        const DWORD error = completed ? ERROR_SUCCESS : GetLastError();
        m_pending = false;
        if (!completed && error != ERROR_MORE_DATA) return std::nullopt;
        return moved;
    }

    bool whole() const {
        return m_written == m_exchange.request.size() &&
               (m_exchange.reply == nullptr || m_exchange.reply->wanted() == 0);
    }

    void finish(IpcIo how) {
        m_exchange.end = how;
        m_ended = true;
    }

    IpcExchange& m_exchange;
    HANDLE m_pipe;
    HANDLE m_event;
    OVERLAPPED m_overlapped{};
    std::vector<std::byte> m_buffer;
    std::size_t m_written = 0;
    bool m_writing = false;
    bool m_pending = false;
    bool m_ended = false;
};

}  // namespace

WindowsIpcConnector::WindowsIpcConnector(Clock& clock, std::string pipe_prefix)
    : m_clock(clock), m_pipe_prefix(std::move(pipe_prefix)) {}

std::wstring WindowsIpcConnector::pipe_name(unsigned index) const {
    return widen(m_pipe_prefix + std::to_string(index));
}

IpcOpenResult WindowsIpcConnector::open(unsigned index) {
    try {
        const std::wstring name = pipe_name(index);
        // Identification level only: a program squatting on a Discord pipe may learn who we
        // are but cannot act as us, which matters when this program runs as administrator.
        constexpr DWORD flags =
            FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION;
        UniqueHandle pipe;
        for (int attempt = 1;; ++attempt) {
            pipe = UniqueHandle(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                            nullptr, OPEN_EXISTING, flags, nullptr));
            if (pipe) break;
            const DWORD error = GetLastError();
            if (error != ERROR_PIPE_BUSY || attempt == busy_attempts) {
                return {open_error(error), nullptr};
            }
            m_clock.sleep_for(busy_wait);
        }

        ULONG server = 0;
        if (GetNamedPipeServerProcessId(pipe.get(), &server) && sessions_differ(server)) {
            return {IpcOpenStatus::other_session, nullptr};
        }

        UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        if (!event) return {IpcOpenStatus::failed, nullptr};
        return {IpcOpenStatus::connected,
                std::make_unique<PipeStream>(std::move(pipe), std::move(event))};
    } catch (const std::bad_alloc&) {
        return {IpcOpenStatus::failed, nullptr};
    }
}

// Each pipe carries on as soon as its own operation completes, under one wait on all their
// events, until each has ended or the limit is spent.
void WindowsIpcConnector::exchange(std::span<IpcExchange> exchanges, milliseconds limit) {
    const auto start = steady_clock::now();
    std::vector<std::unique_ptr<PipeExchange>> running;
    running.reserve(exchanges.size());
    for (IpcExchange& exchange : exchanges) {
        const auto* pipe = dynamic_cast<const PipeStream*>(exchange.stream);
        // One wait takes at most MAXIMUM_WAIT_OBJECTS events; the ten Discord pipes are fewer.
        if (pipe == nullptr || running.size() == MAXIMUM_WAIT_OBJECTS) {
            exchange.end = IpcIo::failed;
            continue;
        }
        running.push_back(std::make_unique<PipeExchange>(exchange, *pipe));
    }
    std::vector<HANDLE> events;
    for (;;) {
        events.clear();
        for (const auto& exchange : running) {
            exchange->advance();
            if (!exchange->ended()) events.push_back(exchange->event());
        }
        if (events.empty()) return;
        // Only the first event that is set is named: the next round looks at every pipe.
        const DWORD woke = WaitForMultipleObjects(static_cast<DWORD>(events.size()), events.data(),
                                                  FALSE, wait_left(start, limit));
        if (woke == WAIT_TIMEOUT || woke == WAIT_FAILED) {
            const IpcIo how = woke == WAIT_TIMEOUT ? IpcIo::timed_out : IpcIo::failed;
            for (const auto& exchange : running) exchange->give_up(how);
            return;
        }
    }
}

std::optional<std::uint32_t> WindowsIpcConnector::server_pid(unsigned index) {
    try {
        const std::wstring name = pipe_name(index);
        UniqueHandle pipe(CreateFileW(
            name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
            nullptr, OPEN_EXISTING, SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
        if (!pipe) return std::nullopt;
        ULONG server = 0;
        if (!GetNamedPipeServerProcessId(pipe.get(), &server)) return std::nullopt;
        return static_cast<std::uint32_t>(server);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

bool WindowsProcessStanding::runs_elevated(std::uint32_t pid) const {
    // Anything unreadable counts as elevated: the diagnostics then suggest the fix that
    // works in more cases (quit Discord, or run this program as administrator too).
    UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process) return true;
    HANDLE raw_token = nullptr;
    if (!OpenProcessToken(process.get(), TOKEN_QUERY, &raw_token)) return true;
    UniqueHandle token(raw_token);
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    if (!GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof(elevation), &size)) {
        return true;
    }
    return elevation.TokenIsElevated != 0;
}

bool WindowsProcessStanding::in_other_session(std::uint32_t pid) const {
    return sessions_differ(pid);
}

}  // namespace vantorel
