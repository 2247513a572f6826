#pragma once
// Driving the GLib main loop from a test on the main thread: the code under test answers D-Bus
// calls, hand-overs and web-view messages only while the loop runs. And the default main loop
// on a thread of its own, as the program's GTK thread runs it beside the code under test.

#include <glib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace vantorel::testing {

// Runs the main loop until `condition` holds or `limit` has passed; gives its last answer.
// A wait for other parts, never a measurement of speed.
template <typename Condition>
bool spin_until(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return condition();
        if (!g_main_context_iteration(nullptr, FALSE)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    return true;
}

// Runs whatever the main loop has ready, for `duration`: to see that something does NOT happen.
inline void spin_for(std::chrono::milliseconds duration) {
    spin_until([] { return false; }, duration);
}

// Runs GLib's default main loop on this thread while `work` runs on a thread of its own, as
// the program's GTK thread runs while its engine works; returns once `work` has ended.
template <typename Work>
void run_main_loop_while(Work work) {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    std::thread worker([&] {
        work();
        g_idle_add(
            [](gpointer data) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(data));
                return G_SOURCE_REMOVE;
            },
            loop);
    });
    g_main_loop_run(loop);
    worker.join();
    g_main_loop_unref(loop);
}

// GLib's default main loop on a thread of its own, running from construction to destruction:
// the program's GTK thread.
class DefaultMainLoop {
  public:
    DefaultMainLoop() : m_loop(g_main_loop_new(nullptr, FALSE)) {
        m_thread = std::thread([this] { g_main_loop_run(m_loop); });
        run([] {});
    }
    DefaultMainLoop(const DefaultMainLoop&) = delete;
    DefaultMainLoop& operator=(const DefaultMainLoop&) = delete;
    ~DefaultMainLoop() {
        run([this] { g_main_loop_quit(m_loop); });
        m_thread.join();
        g_main_loop_unref(m_loop);
    }

    // Runs `work` on the loop's thread and waits until it has.
    void run(std::function<void()> work) {
        struct Call {
            std::function<void()> work;
            std::mutex mutex;
            std::condition_variable finished;
            bool done = false;
        };
        Call call;
        call.work = std::move(work);
        g_idle_add(
            [](gpointer data) -> gboolean {
                auto& asked = *static_cast<Call*>(data);
                asked.work();
                // Told under the lock: the asker's `call` goes as soon as it sees `done`.
                std::lock_guard lock(asked.mutex);
                asked.done = true;
                asked.finished.notify_all();
                return G_SOURCE_REMOVE;
            },
            &call);
        std::unique_lock lock(call.mutex);
        call.finished.wait(lock, [&] { return call.done; });
    }

  private:
    GMainLoop* m_loop;
    std::thread m_thread;
};

}  // namespace vantorel::testing
