#pragma once
// UiDispatcher on the main thread's message queue: tasks wait in a queue of their own, and a
// message-only window of the main thread is told (one posted message at a time) that there are
// some. Whatever pumps the main thread's messages runs them: the event loop, and also the
// system's modal loops (a popup menu, a file dialog) while they run.

#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "core/result.hpp"
#include "platform/ui_dispatcher.hpp"
#include "platform/windows/own_window_windows.hpp"

namespace vantorel {

class Win32UiDispatcher final : public UiDispatcher {
  public:
    // Made on the main thread: the thread that makes it is the one `on_main_thread` names and the
    // one that runs the tasks. An error when its window cannot be made.
    static Result<std::unique_ptr<Win32UiDispatcher>> create();

    // Tasks are run in the order they were posted. Each wake-up runs the tasks that were queued
    // when it began and leaves later ones to the next, which comes after the thread's waiting
    // input, painting and timers: tasks that keep posting tasks never keep the window from the
    // user or the system.
    void post(std::function<void()> task) override;
    bool on_main_thread() const override;

  private:
    struct Queue {
        std::mutex mutex;
        std::deque<std::function<void()>> tasks;
        bool wake_posted = false;
    };

    Win32UiDispatcher(std::shared_ptr<Queue> queue, OwnWindow window);
    static void run_queued(Queue& queue, HWND window);

    std::shared_ptr<Queue> m_queue;
    OwnWindow m_window;
    std::thread::id m_main_thread;
};

}  // namespace vantorel
