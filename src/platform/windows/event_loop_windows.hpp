#pragma once
// The main thread's message loop as the application's event loop. Its hidden top-level window
// takes the requests to end it (posted, so any thread may ask) and hears the end of the user's
// Windows session, which ends the loop at once.
//
// The loop also initialises COM for the main thread (a single-threaded apartment, which the
// file dialogs and the shell's URL handlers need) for as long as the loop lives.

#include <atomic>
#include <memory>
#include <set>
#include <vector>

#include "core/result.hpp"
#include "platform/event_loop.hpp"
#include "platform/windows/own_window_windows.hpp"

namespace vantorel {

class Win32EventLoop final : public EventLoop {
  public:
    // Main thread, once per process. An error when its window cannot be made.
    static Result<std::unique_ptr<Win32EventLoop>> create();
    ~Win32EventLoop() override;
    Win32EventLoop(const Win32EventLoop&) = delete;
    Win32EventLoop& operator=(const Win32EventLoop&) = delete;

    int run() override;
    void exit(int code) override;
    void add_exit_hook(std::function<void()> hook) override;

    // Keys in the top-level `window` move between its controls and press its buttons as in a
    // dialog (Tab, Enter, Escape, Space). Main thread; `window` is forgotten when it goes.
    void route_dialog_keys(HWND window);

    // The loop's own window, to which the end of the session is sent. Main thread.
    HWND window() const { return m_window.get(); }

  private:
    Win32EventLoop() = default;
    std::optional<LRESULT> handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    bool is_dialog_message(MSG& message);

    OwnWindow m_window;
    bool m_com_initialised = false;
    ExitHooks m_exit_hooks;
    std::set<HWND> m_dialog_windows;
    std::atomic<bool> m_exit_requested{false};
    std::atomic<bool> m_finished{false};
    std::atomic<int> m_exit_code{0};
};

}  // namespace vantorel
