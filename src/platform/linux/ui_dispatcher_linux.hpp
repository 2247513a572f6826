#pragma once
// UiDispatcher on the GLib main context that the GTK loop runs.

#include <thread>

#include "platform/ui_dispatcher.hpp"

namespace vantorel {

class GlibUiDispatcher final : public UiDispatcher {
  public:
    // Made on the main thread: the thread that makes it is the one `on_main_thread` names.
    GlibUiDispatcher();

    void post(std::function<void()> task) override;
    bool on_main_thread() const override;

  private:
    std::thread::id m_main_thread;
};

// Queues `task` to the default GLib main context (the main thread's loop). Any thread. An
// exception leaving the task is caught there and written to the standard error stream.
void post_to_main_context(std::function<void()> task);

}  // namespace vantorel
