#pragma once
// UiDispatcher on the GLib main context that the GTK loop runs.

#include <functional>
#include <memory>
#include <thread>
#include <utility>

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

// Runs `work` on `owner` on the main thread (`main_thread`): at once when already there,
// otherwise queued to the main context; dropped if `owner` is gone by then. `owner` is held by
// a shared pointer (std::enable_shared_from_this).
template <class Owner>
void run_on_main_context(Owner& owner, std::thread::id main_thread,
                         std::function<void(Owner&)> work) {
    if (std::this_thread::get_id() == main_thread) {
        work(owner);
        return;
    }
    post_to_main_context([weak = owner.weak_from_this(), work = std::move(work)] {
        if (auto self = weak.lock()) work(*self);
    });
}

}  // namespace vantorel
