#include "platform/ui_dispatcher.hpp"

#include <exception>
#include <future>
#include <utility>

namespace vantorel {

void UiDispatcher::run_and_wait(std::function<void()> task) {
    if (on_main_thread()) {
        task();
        return;
    }
    std::promise<void> done;
    auto finished = done.get_future();
    post([&task, &done] {
        try {
            task();
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    // Rethrows here, on the caller's thread, what the task threw on the main thread.
    finished.get();
}

}  // namespace vantorel
