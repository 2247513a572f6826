#pragma once
// The application's event loop: the main thread runs it from start-up to exit, and the exit
// code it ends with is the exit code of the process.

#include <functional>
#include <vector>

namespace vantorel {

class EventLoop {
  public:
    virtual ~EventLoop() = default;

    // Runs the loop on the calling thread (the main thread) until `exit` is called, then runs
    // the exit hooks in the order they were added and returns the exit code. Called once.
    virtual int run() = 0;

    // Asks the loop to end with `code`. Any thread. The first request wins; later ones are
    // ignored. Called after `run` has returned, it runs the exit hooks and ends the process with
    // `code` at once, as no loop is left to end.
    virtual void exit(int code) = 0;

    // Adds work to do on the main thread after the loop has stopped and before `run` returns
    // (saving the window's size and place). Main thread, before `run`.
    virtual void add_exit_hook(std::function<void()> hook) = 0;
};

// The exit hooks of a loop, kept in the order they were added.
class ExitHooks {
  public:
    void add(std::function<void()> hook) { m_hooks.push_back(std::move(hook)); }

    // Runs each hook once, in order; one that throws is reported on the standard error stream
    // and the others still run. Hooks added meanwhile wait for the next call.
    void run();

  private:
    std::vector<std::function<void()>> m_hooks;
};

}  // namespace vantorel
