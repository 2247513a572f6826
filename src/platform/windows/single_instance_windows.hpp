#pragma once
// Single instance on Windows. The running instance holds the named mutex "{identifier}-sim" (in
// the session's namespace, so each signed-in user has an instance of their own) and keeps a
// hidden window of class "{identifier}-sic" titled "{identifier}-siw": a transparent,
// non-activating tool window of size zero, never shown.
//
// A later launch finds the mutex taken, looks for that window (40 times, 25 ms apart, for an
// instance that is still starting), lets its process take the foreground, and sends it the
// hand-over: WM_COPYDATA with the tag 1543 and, as data, the UTF-8 working directory followed by
// a NUL byte and each argument (ill-formed text replaced by U+FFFD); at most 10 s. The window
// also takes the tag 1542, the same texts separated by "|" and read up to the first NUL byte,
// and ignores every other tag. A launch hands over only to a window whose process runs as the
// same Windows user; what arrives only shows the window, so the window takes it from anyone.
//
// Closing that window (WM_CLOSE) asks the running instance to quit: the thread that claimed
// the instance gets WM_QUIT with exit code 0, so its loop ends as for the tray menu's Quit.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/single_instance.hpp"
#include "platform/windows/own_window_windows.hpp"

namespace vantorel {

inline constexpr std::uint32_t handover_tag = 1543;
inline constexpr std::uint32_t handover_tag_bars = 1542;

// Pure: the hand-over in a message with `tag`; none for a tag that is neither 1543 nor 1542.
std::optional<Handover> read_handover(std::uint32_t tag, std::string_view data);

// The names of the single-instance objects for an identifier.
struct SingleInstanceNames {
    std::wstring mutex;
    std::wstring window_class;
    std::wstring window_title;
};
SingleInstanceNames single_instance_names(std::string_view identifier);

class WindowsSingleInstance final : public SingleInstance {
  public:
    explicit WindowsSingleInstance(std::string identifier);
    ~WindowsSingleInstance() override;
    WindowsSingleInstance(const WindowsSingleInstance&) = delete;
    WindowsSingleInstance& operator=(const WindowsSingleInstance&) = delete;

    // Main thread; the hand-overs arrive through the thread's messages, so the event loop (or
    // any loop of the main thread) must run for them to be taken.
    Result<InstanceRole> claim(const Handover& own_launch,
                               std::function<void(Handover)> on_second_instance) override;

    // Gives up being the running instance: the window goes and the mutex is released, so the
    // next launch starts as the first (a restart). Main thread.
    void release();

    // The hidden window of the running instance; null before a successful claim as the first.
    HWND window() const { return m_window.get(); }

  private:
    Result<InstanceRole> hand_over(const Handover& own_launch) const;

    SingleInstanceNames m_names;
    HANDLE m_mutex = nullptr;
    OwnWindow m_window;
};

}  // namespace vantorel
