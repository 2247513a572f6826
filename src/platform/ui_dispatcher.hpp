#pragma once
// Running work on the main thread, the only thread that may touch the window, the web view and
// the tray. Engine and runtime threads hand their GUI work to it through this interface.

#include <functional>

namespace vantorel {

class UiDispatcher {
  public:
    virtual ~UiDispatcher() = default;

    // Queues `task` to run on the main thread once the event loop gets to it; never runs it
    // inside this call. Any thread. An exception that leaves `task` is caught on the main thread
    // and written to the standard error stream; it never reaches the loop. Tasks still queued
    // when the process ends are dropped unrun.
    virtual void post(std::function<void()> task) = 0;

    // True on the thread that runs the event loop.
    virtual bool on_main_thread() const = 0;

    // Runs `task` on the main thread and returns when it has run: in place on the main thread,
    // otherwise queued and waited for. Must not be called from another thread while the main
    // thread waits for that thread (it would wait forever). What `task` throws is thrown here,
    // on the caller's thread. Built on post and on_main_thread.
    virtual void run_and_wait(std::function<void()> task);
};

}  // namespace vantorel
