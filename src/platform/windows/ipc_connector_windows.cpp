#include "platform/windows/ipc_connector_windows.hpp"

#include "platform/windows/win32_windows.hpp"

#include <algorithm>
#include <limits>
#include <new>

#include "platform/windows/utf16_windows.hpp"

namespace vantorel {

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// The longest single ReadFile/WriteFile: frames are far smaller, but a DWORD must hold it.
constexpr std::size_t max_chunk = 1U << 20;
// How long a read of bytes already in the pipe, or a write, may take once the limit is spent:
// neither waits on the peer, so this only guards against a system that never completes it.
constexpr milliseconds settle_wait{250};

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

class PipeStream final : public IpcStream {
  public:
    PipeStream(UniqueHandle pipe, UniqueHandle event)
        : m_pipe(std::move(pipe)), m_event(std::move(event)) {}

    IpcIo write_all(std::span<const std::byte> bytes, milliseconds limit) override {
        return transfer(bytes.data(), nullptr, bytes.size(), limit);
    }

    IpcIo read_exact(std::span<std::byte> buffer, milliseconds limit) override {
        return transfer(nullptr, buffer.data(), buffer.size(), limit);
    }

    bool is_open() override {
        DWORD available = 0;
        return PeekNamedPipe(m_pipe.get(), nullptr, 0, nullptr, &available, nullptr) != FALSE;
    }

  private:
    // Moves all `size` bytes from `source` (a write) or into `target` (a read), one overlapped
    // call at a time, so that the wait for each can be bounded by what is left of `limit`.
    //
    // A spent limit still moves what needs no wait on the peer: the bytes already waiting in the
    // pipe, and a write the pipe's buffer takes. Several Discords share one deadline, and one
    // that used it all up must not cost another the reply it has already sent.
    IpcIo transfer(const std::byte* source, std::byte* target, std::size_t size,
                   milliseconds limit) {
        const bool writing = source != nullptr;
        const auto start = steady_clock::now();
        std::size_t done = 0;
        while (done < size) {
            DWORD wait = wait_left(start, limit);
            auto chunk = static_cast<DWORD>(std::min(size - done, max_chunk));
            if (wait == 0) {
                if (!writing) {
                    DWORD available = 0;
                    if (!PeekNamedPipe(m_pipe.get(), nullptr, 0, nullptr, &available, nullptr)) {
                        return io_error(GetLastError());
                    }
                    if (available == 0) return IpcIo::timed_out;
                    chunk = std::min(chunk, available);
                }
                wait = static_cast<DWORD>(settle_wait.count());
            }

            OVERLAPPED overlapped{};
            overlapped.hEvent = m_event.get();
            ResetEvent(m_event.get());
            const BOOL started =
                writing ? WriteFile(m_pipe.get(), source + done, chunk, nullptr, &overlapped)
                        : ReadFile(m_pipe.get(), target + done, chunk, nullptr, &overlapped);
            if (!started && GetLastError() != ERROR_IO_PENDING) {
                const DWORD error = GetLastError();
                // A message-mode pipe hands out part of a longer message this way.
                if (error != ERROR_MORE_DATA) return io_error(error);
            }

            if (WaitForSingleObject(m_event.get(), wait) != WAIT_OBJECT_0) {
                // The buffer and OVERLAPPED must outlive the request: cancel it and wait
                // until the system has let go of both.
                CancelIoEx(m_pipe.get(), &overlapped);
                DWORD ignored = 0;
                GetOverlappedResult(m_pipe.get(), &overlapped, &ignored, TRUE);
                return IpcIo::timed_out;
            }

            DWORD moved = 0;
            if (!GetOverlappedResult(m_pipe.get(), &overlapped, &moved, FALSE)) {
                const DWORD error = GetLastError();
                if (error != ERROR_MORE_DATA) return io_error(error);
            }
            // A write that moves nothing would repeat for ever; the peer is gone for us.
            if (writing && moved == 0) return IpcIo::failed;
            done += moved;
        }
        return IpcIo::done;
    }

    UniqueHandle m_pipe;
    UniqueHandle m_event;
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
