/*
 * Tests GtkEventLoop and GlibUiDispatcher in a real GUI session. exit may be called from any
 * thread, even before run, and run returns the first code it was given after running the exit
 * hooks in the order they were added. Posted work runs later on the main thread, in posting order,
 * even when one task throws. run_and_wait runs at once on the main thread; from a worker it blocks
 * until the main thread has run the task and passes on the task's exception.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "fakes/gui_session.hpp"
#include "platform/linux/event_loop_linux.hpp"
#include "platform/linux/ui_dispatcher_linux.hpp"

namespace vantorel {
namespace {

using testing::GuiSession;
using testing::spin_until;

// Each loop runs once, so every case makes its own.
std::unique_ptr<GtkEventLoop> make_loop() {
    // Called for its effect alone: the GUI session must exist before any GTK object is created.
    GuiSession::get();
    auto loop = GtkEventLoop::create();
    EXPECT_TRUE(loop);
    // A failed create is recorded by EXPECT_TRUE and turned into nullptr, so each test stops at
    // its own ASSERT_TRUE.
    return loop ? std::move(*loop) : nullptr;
}

TEST(GtkEventLoop, ExitFromAnotherThreadEndsRunWithTheFirstCodeAfterTheHooks) {
    auto loop = make_loop();
    ASSERT_TRUE(loop);
    std::vector<std::string> order;
    loop->add_exit_hook([&] { order.push_back("save window state"); });
    loop->add_exit_hook([&] { order.push_back("second hook"); });
    std::thread quitter([&] {
        // The second exit is ignored: run returns 3, not 5.
        loop->exit(3);
        loop->exit(5);
    });
    const int code = loop->run();
    quitter.join();
    EXPECT_EQ(code, 3);
    EXPECT_EQ(order, (std::vector<std::string>{"save window state", "second hook"}));
}

TEST(GtkEventLoop, ExitAskedForBeforeTheLoopRunsIsNotLost) {
    auto loop = make_loop();
    ASSERT_TRUE(loop);
    std::thread quitter([&] { loop->exit(7); });
    // Joining before run guarantees exit was called before the loop started.
    quitter.join();
    EXPECT_EQ(loop->run(), 7);
}

TEST(GlibUiDispatcher, PostedWorkRunsOnTheMainThreadInOrderDespiteAFailingTask) {
    GuiSession::get();
    GlibUiDispatcher dispatcher;
    EXPECT_TRUE(dispatcher.on_main_thread());
    const auto main_thread = std::this_thread::get_id();
    std::vector<int> seen;
    std::atomic<bool> off_main{false};
    std::thread worker([&] {
        EXPECT_FALSE(dispatcher.on_main_thread());
        for (int i = 0; i < 100; ++i) {
            dispatcher.post([&, i] {
                if (std::this_thread::get_id() != main_thread) off_main = true;
                seen.push_back(i);
                // Task 50 throws; the test still requires tasks 51 to 99 to run after it.
                if (i == 50) throw std::runtime_error("a task failed");
            });
        }
    });
    worker.join();
    // All 100 posts have finished, yet nothing has run, because posted work runs only later, while
    // the main thread waits in spin_until.
    EXPECT_TRUE(seen.empty()) << "posted work never runs inside post";
    ASSERT_TRUE(spin_until([&] { return seen.size() == 100; }));
    EXPECT_FALSE(off_main);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[static_cast<std::size_t>(i)], i);
}

TEST(GlibUiDispatcher, RunAndWaitReturnsAfterTheMainThreadRanTheTask) {
    GuiSession::get();
    GlibUiDispatcher dispatcher;
    int in_place = 0;
    dispatcher.run_and_wait([&] { ++in_place; });
    EXPECT_EQ(in_place, 1) << "on the main thread it runs at once";

    std::atomic<bool> worker_done{false};
    std::thread::id ran_on;
    std::string failure;
    std::thread worker([&] {
        dispatcher.run_and_wait([&] { ran_on = std::this_thread::get_id(); });
        try {
            dispatcher.run_and_wait([] { throw std::runtime_error("menu could not be made"); });
        } catch (const std::runtime_error& error) {
            failure = error.what();
        }
        worker_done = true;
    });
    // The main thread waits here instead of joining at once: the worker's run_and_wait needs the
    // main thread to run its tasks, so joining first would never return.
    ASSERT_TRUE(spin_until([&] { return worker_done.load(); }));
    worker.join();
    EXPECT_EQ(ran_on, std::this_thread::get_id());
    EXPECT_EQ(failure, "menu could not be made") << "the caller hears of the failure";
}

}  // namespace
}  // namespace vantorel
