#include "platform/windows/event_loop_windows.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "fakes/message_pump_windows.hpp"
#include "platform/windows/ui_dispatcher_windows.hpp"

namespace vantorel {
namespace {

using testing::pump_until;

// A loop and a dispatcher on the test's thread, as the program makes them on its main thread.
class Win32LoopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto loop = Win32EventLoop::create();
        ASSERT_TRUE(loop) << loop.error().message;
        m_loop = std::move(*loop);
        auto dispatcher = Win32UiDispatcher::create();
        ASSERT_TRUE(dispatcher) << dispatcher.error().message;
        m_ui = std::move(*dispatcher);
    }

    // Runs the loop, ended by the test's own exit request at the latest after `limit`, so a
    // fault cannot hang the run.
    int run_bounded(std::chrono::seconds limit = std::chrono::seconds(30)) {
        std::atomic<bool> returned{false};
        std::thread guard([&] {
            const auto deadline = std::chrono::steady_clock::now() + limit;
            while (!returned && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (!returned) {
                m_timed_out = true;
                m_loop->exit(99);
            }
        });
        const int code = m_loop->run();
        returned = true;
        guard.join();
        return code;
    }

    std::unique_ptr<Win32EventLoop> m_loop;
    std::unique_ptr<Win32UiDispatcher> m_ui;
    std::atomic<bool> m_timed_out{false};
};

TEST_F(Win32LoopTest, TasksFromManyThreadsRunOnTheMainThreadInTheOrderEachPostedThem) {
    constexpr int threads = 4;
    constexpr int per_thread = 300;
    std::mutex mutex;
    std::vector<std::vector<int>> seen(threads);
    std::atomic<int> wrong_thread{0};
    std::atomic<int> done{0};
    const auto main_thread = std::this_thread::get_id();

    std::vector<std::thread> posters;
    for (int t = 0; t < threads; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < per_thread; ++i) {
                m_ui->post([&, t, i] {
                    if (std::this_thread::get_id() != main_thread || !m_ui->on_main_thread()) {
                        ++wrong_thread;
                    }
                    std::lock_guard lock(mutex);
                    seen[t].push_back(i);
                    if (++done == threads * per_thread) m_loop->exit(7);
                });
            }
        });
    }
    EXPECT_EQ(run_bounded(), 7);
    for (auto& poster : posters) poster.join();
    EXPECT_FALSE(m_timed_out);
    EXPECT_EQ(wrong_thread, 0);
    for (int t = 0; t < threads; ++t) {
        ASSERT_EQ(seen[t].size(), static_cast<std::size_t>(per_thread));
        for (int i = 0; i < per_thread; ++i) ASSERT_EQ(seen[t][i], i) << "thread " << t;
    }
}

TEST_F(Win32LoopTest, TaskPostedBeforeTheLoopRunsRunsOnceItDoes) {
    bool ran = false;
    m_ui->post([&] {
        ran = true;
        m_loop->exit(0);
    });
    EXPECT_FALSE(ran) << "posting never runs the task in place";
    EXPECT_EQ(run_bounded(), 0);
    EXPECT_TRUE(ran);
}

TEST_F(Win32LoopTest, FailingTaskIsContainedAndLaterTasksStillRun) {
    bool later = false;
    m_ui->post([] { throw std::runtime_error("a task that fails"); });
    m_ui->post([] { throw 42; });
    m_ui->post([&] {
        later = true;
        m_loop->exit(3);
    });
    EXPECT_EQ(run_bounded(), 3);
    EXPECT_TRUE(later);
}

// A task that posts another must not keep the thread's own messages (input, painting, timers)
// waiting behind an endless chain of tasks, though posted messages come before them.
TEST_F(Win32LoopTest, ChainOfTasksLeavesRoomForTheThreadsOtherMessages) {
    int chained = 0;
    int chained_when_timer_fired = -1;
    OwnWindowOptions options;
    options.class_name = L"Vantorel.TimerTest";
    options.parent = HWND_MESSAGE;
    auto window = OwnWindow::create(options, [&](HWND, UINT message, WPARAM, LPARAM) {
        if (message == WM_TIMER && chained_when_timer_fired < 0) {
            chained_when_timer_fired = chained;
            m_loop->exit(0);
        }
        return std::optional<LRESULT>();
    });
    ASSERT_TRUE(window) << window.error().message;
    std::function<void()> step = [&] {
        if (++chained < 100000 && chained_when_timer_fired < 0) m_ui->post(step);
    };
    m_ui->post([&] {
        // Started once the chain runs, so its first tick comes while the chain still goes on.
        SetTimer(window->get(), 1, 10, nullptr);
        step();
    });
    EXPECT_EQ(run_bounded(), 0);
    EXPECT_FALSE(m_timed_out);
    EXPECT_GE(chained_when_timer_fired, 0);
    EXPECT_LT(chained_when_timer_fired, 100000);
}

TEST_F(Win32LoopTest, ExitBeforeTheLoopRunsEndsItAtOnceWithTheHooksRun) {
    int hooks = 0;
    m_loop->add_exit_hook([&] { ++hooks; });
    m_loop->add_exit_hook([&] { throw std::runtime_error("a hook that fails"); });
    m_loop->add_exit_hook([&] { ++hooks; });
    bool task_ran = false;
    m_ui->post([&] { task_ran = true; });
    m_loop->exit(4);
    m_loop->exit(5);
    EXPECT_EQ(m_loop->run(), 4) << "the first request wins";
    EXPECT_EQ(hooks, 2) << "a failing hook does not stop the others";
    EXPECT_FALSE(task_ran);
}

// The system's modal loops (a message box here; the tray's menu and the file dialogs are the
// same) drop thread messages: the request to end the loop must reach them anyway.
TEST_F(Win32LoopTest, ExitFromAnotherThreadEndsAModalLoopAndTheEventLoop) {
    std::atomic<bool> box_returned{false};
    m_ui->post([&] {
        MessageBoxW(nullptr, L"Waiting for the end", L"VantorelModalTest", MB_OK);
        box_returned = true;
    });
    std::thread ender([&] {
        for (int i = 0; i < 1500 && FindWindowW(nullptr, L"VantorelModalTest") == nullptr; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        m_loop->exit(6);
    });
    EXPECT_EQ(run_bounded(), 6);
    ender.join();
    EXPECT_FALSE(m_timed_out);
    EXPECT_TRUE(box_returned);
}

// Windows may end the process as soon as WM_ENDSESSION has been answered: the exit hooks (the
// window's size and place) must have run by then.
TEST_F(Win32LoopTest, EndOfTheSessionRunsTheExitHooksBeforeItIsAnswered) {
    bool hook_ran = false;
    bool ran_before_answer = false;
    m_loop->add_exit_hook([&] { hook_ran = true; });
    m_ui->post([&] {
        EXPECT_EQ(SendMessageW(m_loop->window(), WM_QUERYENDSESSION, 0, 0), TRUE);
        SendMessageW(m_loop->window(), WM_ENDSESSION, TRUE, 0);
        ran_before_answer = hook_ran;
    });
    EXPECT_EQ(run_bounded(), 0);
    EXPECT_TRUE(ran_before_answer);
}

TEST_F(Win32LoopTest, RunAndWaitRunsOnTheMainThreadAndBringsBackItsFailure) {
    const auto main_thread = std::this_thread::get_id();
    std::thread::id ran_on;
    std::string failure;
    std::thread caller([&] {
        m_ui->run_and_wait([&] { ran_on = std::this_thread::get_id(); });
        try {
            m_ui->run_and_wait([] { throw std::runtime_error("failed on the main thread"); });
        } catch (const std::exception& error) {
            failure = error.what();
        }
        m_loop->exit(0);
    });
    EXPECT_EQ(run_bounded(), 0);
    caller.join();
    EXPECT_EQ(ran_on, main_thread);
    EXPECT_EQ(failure, "failed on the main thread");

    bool in_place = false;
    m_ui->run_and_wait([&] { in_place = true; });
    EXPECT_TRUE(in_place) << "on the main thread it runs at once";
}

}  // namespace
}  // namespace vantorel
