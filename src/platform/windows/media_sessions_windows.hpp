#pragma once
// The media sessions of Windows: every player or browser that shows what it plays in the
// system's media flyout, read through the system media transport controls (the WinRT class
// Windows.Media.Control.GlobalSystemMediaTransportControlsSessionManager, Windows 10 1809 and
// later), by raw WinRT calls through our own declarations (media_control_abi_windows.hpp).
//
// One read: the class's activation factory (through the system's registration, else from the
// library named after the class's namespace, Windows.Media.Control.dll and up), the manager
// (RequestAsync), its sessions (GetSessions), and for each session its application id, media
// properties (TryGetMediaPropertiesAsync, asked of every session at once), playback status
// and timeline. Sessions whose properties cannot be had or whose title is blank are left out;
// the rest keep the system's order. The factory is kept for later reads once one is had that
// may be used from any thread (IAgileObject); nothing else is kept.
//
// Bounded: the read runs on a worker thread of its own in the multithreaded apartment and the
// caller waits for it at most `limit`; an asynchronous operation still open at three quarters
// of it is cancelled and counts as failed, which leaves the rest of the read its time. A class that
// is not registered (Wine, Windows before 1809) gives no sessions.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/media_sessions.hpp"
#include "platform/media_timeline.hpp"
#include "platform/windows/com_worker_windows.hpp"

namespace vantorel {

// 100 ns ticks since 1601-01-01 UTC (the scale of FILETIME and WinRT's DateTime) of
// 1970-01-01 00:00:00 UTC.
inline constexpr std::int64_t unix_epoch_ticks = 116'444'736'000'000'000;

// The system clock's FILETIME value as a tick count for the timeline: never before
// 1970-01-01 (a clock set earlier gives unix_epoch_ticks) and never past the int64 range.
std::int64_t ticks_from_system_time(std::uint64_t file_time);

// The current UTC time in ticks (GetSystemTimePreciseAsFileTime), as above.
std::int64_t now_ticks();

// What one session's timeline gave; each value none when it could not be read.
struct TimelineReads {
    std::optional<std::int64_t> start;
    std::optional<std::int64_t> end;
    std::optional<std::int64_t> position;
    std::optional<std::int64_t> last_updated;  // DateTime ticks
};

// Position and length in whole seconds from a session's timeline: none (the timeline could
// not be read) gives 0 and 0; a value that could not be read counts as 0; a playing item
// moves on by the time since its last update (`now`, in ticks), a paused one does not.
MediaTimes session_times(const std::optional<TimelineReads>& timeline, bool playing,
                         std::int64_t now);

class WindowsMediaSessions final : public MediaSessions {
  public:
    explicit WindowsMediaSessions(std::chrono::milliseconds limit = std::chrono::seconds(2));
    ~WindowsMediaSessions() override;

    WindowsMediaSessions(const WindowsMediaSessions&) = delete;
    WindowsMediaSessions& operator=(const WindowsMediaSessions&) = delete;

    // Any thread, also several at once (the reads take turns on the worker). Never fails:
    // whatever goes wrong leaves sessions out or gives the empty list. Blocks at most about
    // `limit`.
    std::vector<MediaSession> read_media_sessions() const override;

  private:
    struct KeptFactory;

    std::chrono::milliseconds m_limit;
    // Shared with the reads, which may outlive a caller that stopped waiting.
    std::shared_ptr<KeptFactory> m_factory;
    mutable ComWorker m_worker;
};

}  // namespace vantorel
