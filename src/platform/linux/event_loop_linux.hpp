#pragma once
// The GTK main loop as the application's event loop.

#include <atomic>
#include <memory>
#include <vector>

#include "core/result.hpp"
#include "platform/event_loop.hpp"

namespace vantorel {

class GtkEventLoop final : public EventLoop {
  public:
    // Opens the display and sets GTK up. Main thread, once per process. An error when there is
    // no display to open.
    static Result<std::unique_ptr<GtkEventLoop>> create();
    ~GtkEventLoop() override;

    int run() override;
    void exit(int code) override;
    void add_exit_hook(std::function<void()> hook) override;

  private:
    GtkEventLoop();

    struct Loop;
    std::unique_ptr<Loop> m_loop;
    ExitHooks m_exit_hooks;
    std::atomic<bool> m_exit_requested{false};
    std::atomic<bool> m_finished{false};
    std::atomic<int> m_exit_code{0};
};

}  // namespace vantorel
