#include "platform/windows/ui_dispatcher_windows.hpp"

#include <exception>
#include <future>
#include <iostream>
#include <utility>

namespace vantorel {

namespace {

constexpr UINT wake_message = WM_APP + 1;
constexpr UINT_PTR later_timer = 1;

void run_task(std::function<void()>& task) {
    // Called from a window procedure: nothing may propagate out.
    try {
        task();
    } catch (const std::exception& error) {
        std::cerr << "vantorel: a main-thread task failed: " << error.what() << '\n';
    } catch (...) {
        std::cerr << "vantorel: a main-thread task failed\n";
    }
}

}  // namespace

Result<std::unique_ptr<Win32UiDispatcher>> Win32UiDispatcher::create() {
    auto queue = std::make_shared<Queue>();
    OwnWindowOptions options;
    options.class_name = L"Vantorel.Dispatcher";
    options.parent = HWND_MESSAGE;
    auto window = OwnWindow::create(options,
                                    [queue = queue.get()](HWND own, UINT message, WPARAM wparam,
                                                          LPARAM) -> std::optional<LRESULT> {
                                        if (message == WM_TIMER && wparam == later_timer) {
                                            KillTimer(own, later_timer);
                                        } else if (message != wake_message) {
                                            return std::nullopt;
                                        }
                                        run_queued(*queue, own);
                                        return 0;
                                    });
    if (!window) return std::move(window).error();
    return std::unique_ptr<Win32UiDispatcher>(
        new Win32UiDispatcher(std::move(queue), std::move(*window)));
}

Win32UiDispatcher::Win32UiDispatcher(std::shared_ptr<Queue> queue, OwnWindow window)
    : m_queue(std::move(queue)),
      m_window(std::move(window)),
      m_main_thread(std::this_thread::get_id()) {}

void Win32UiDispatcher::run_queued(Queue& queue, HWND window) {
    std::size_t due = 0;
    {
        std::lock_guard lock(queue.mutex);
        due = queue.tasks.size();
    }
    // One at a time, so a task that runs a modal loop (which runs later tasks meanwhile) leaves
    // the rest to be taken in order by whichever loop comes first.
    for (std::size_t i = 0; i < due; ++i) {
        std::function<void()> task;
        {
            std::lock_guard lock(queue.mutex);
            if (queue.tasks.empty()) break;
            task = std::move(queue.tasks.front());
            queue.tasks.pop_front();
        }
        run_task(task);
    }
    std::lock_guard lock(queue.mutex);
    if (queue.tasks.empty()) {
        queue.wake_posted = false;
        return;
    }
    // Posted messages come before input, painting and timers: while those wait, the next batch
    // waits behind them on a timer, which comes after them.
    if (HIWORD(GetQueueStatus(QS_INPUT | QS_PAINT | QS_TIMER)) != 0) {
        queue.wake_posted = SetTimer(window, later_timer, USER_TIMER_MINIMUM, nullptr) != 0;
    } else {
        queue.wake_posted = PostMessageW(window, wake_message, 0, 0) != 0;
    }
}

void Win32UiDispatcher::post(std::function<void()> task) {
    std::lock_guard lock(m_queue->mutex);
    m_queue->tasks.push_back(std::move(task));
    if (m_queue->wake_posted) return;
    m_queue->wake_posted = PostMessageW(m_window.get(), wake_message, 0, 0) != 0;
}

bool Win32UiDispatcher::on_main_thread() const {
    return std::this_thread::get_id() == m_main_thread;
}

}  // namespace vantorel
