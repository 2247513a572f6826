/*
 * Checks the runtime's two thread pools, one of workers and one of blocking threads, and the tasks
 * they hand back. A task is awaited with `wait_for` bounded by `give_up_after`, chained with
 * `then`, and ends in a `Result` that also carries thrown exceptions as failures. The `Meeting`
 * barrier forces tasks to run together and records how many were inside at once, which shows how
 * many threads a pool really used. Further tests cover the blocking pool's bound, workers staying
 * free while that pool is full, idle blocking threads being replaced, shutdown running queued
 * work, and spawning from several threads at once.
 */
#include "core/task_pools.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vantorel {
namespace {

using namespace std::chrono_literals;

// Only a safety net so that a broken pool fails the test instead of hanging it.
constexpr auto give_up_after = 30s;

// Tasks that must all be running at once meet here: each arrives and waits until `expected`
// have arrived. release() frees them all when a test gives up.
class Meeting {
  public:
    explicit Meeting(int expected) : m_expected(expected) {}

    // Arrived minus left is how many tasks are inside right now, which feeds the peak; the notify
    // wakes both the other arrivals and `wait_for_arrivals`, and a task only leaves once
    // `m_expected` have arrived or the meeting is released.
    void arrive_and_wait() {
        std::unique_lock lock(m_mutex);
        ++m_arrived;
        m_peak = std::max(m_peak, m_arrived - m_left);
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_arrived >= m_expected || m_released; });
        ++m_left;
    }

    // Waits (bounded) until `count` tasks have arrived.
    bool wait_for_arrivals(int count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, give_up_after, [&] { return m_arrived >= count; });
    }

    void release() {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

    int peak() {
        std::lock_guard lock(m_mutex);
        return m_peak;
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    const int m_expected;
    int m_arrived = 0;
    // Counts tasks that have passed the wait, so the difference from `m_arrived` is how many are
    // still waiting.
    int m_left = 0;
    int m_peak = 0;
    bool m_released = false;
};

// Turns a timeout into a failed result, so a stuck task fails the comparison instead of hanging
// the test; otherwise it hands back the task's own outcome.
template <typename T>
Result<T> wait_or_fail(const Task<T>& task) {
    auto outcome = task.wait_for(give_up_after);
    if (!outcome) return fail("still running");
    return *outcome;
}

TEST(Runtime, RunsTasksOnTheirOwnPools) {
    Runtime runtime;
    // The test thread belongs to neither pool.
    EXPECT_FALSE(runtime.on_worker_thread());
    EXPECT_FALSE(runtime.on_blocking_thread());

    // Each task checks from inside which pool runs it, and that it is not also counted as the
    // other one.
    const auto on_worker =
        runtime.spawn([&] { return runtime.on_worker_thread() && !runtime.on_blocking_thread(); });
    const auto on_blocking = runtime.spawn_blocking(
        [&] { return runtime.on_blocking_thread() && !runtime.on_worker_thread(); });
    EXPECT_EQ(wait_or_fail(on_worker), Result<bool>(true));
    EXPECT_EQ(wait_or_fail(on_blocking), Result<bool>(true));
}

TEST(Runtime, TurnsExceptionsIntoFailedOutcomes) {
    Runtime runtime;
    struct Case {
        const char* name;
        std::function<int()> body;
        const char* message;
    };
    // A std::exception's text follows the prefix "task failed: ", while any other thrown value
    // gives "unknown exception"; the same holds for spawned, blocking and continued tasks.
    const Case cases[] = {
        {"std::exception", []() -> int { throw std::runtime_error("boom"); }, "task failed: boom"},
        {"anything else", []() -> int { throw 42; }, "task failed: unknown exception"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<int> expected = fail(c.message);
        EXPECT_EQ(wait_or_fail(runtime.spawn(c.body)), expected);
        EXPECT_EQ(wait_or_fail(runtime.spawn_blocking(c.body)), expected);
        // The continuation ignores the first task's outcome and throws, so the failure comes from
        // the `then` step itself.
        const auto continued =
            runtime.spawn([] { return 1; }).then([&](const Result<int>&) { return c.body(); });
        EXPECT_EQ(wait_or_fail(continued), expected);
    }
    // The pools survive their tasks' exceptions.
    EXPECT_EQ(wait_or_fail(runtime.spawn([] { return 7; })), Result<int>(7));
}

TEST(Runtime, TaskOfAResultFunctionCarriesItsError) {
    Runtime runtime;
    // A body returning a Result gives a Task of the value type whose error passes through
    // unchanged; a body returning nothing gives a Task<void>.
    const Task<int> failed = runtime.spawn([]() -> Result<int> { return fail("no answer"); });
    const Task<int> succeeded = runtime.spawn([]() -> Result<int> { return 3; });
    const Task<void> done = runtime.spawn([] {});
    EXPECT_EQ(wait_or_fail(failed), Result<int>(fail("no answer")));
    EXPECT_EQ(wait_or_fail(succeeded), Result<int>(3));
    EXPECT_TRUE(wait_or_fail(done));
}

TEST(Runtime, ContinuationGetsTheOutcomeWhetherAttachedBeforeOrAfter) {
    Runtime runtime;
    // The slow task cannot return until this thread also arrives, so `before` is attached while it
    // is still running.
    auto gate = std::make_shared<Meeting>(2);
    const auto slow = runtime.spawn_blocking([gate] {
        gate->arrive_and_wait();
        return 20;
    });
    const auto before = slow.then([](const Result<int>& r) { return *r + 1; });
    gate->arrive_and_wait();
    EXPECT_EQ(wait_or_fail(before), Result<int>(21));

    // Already finished: the continuation runs at once on this thread.
    const auto caller = std::this_thread::get_id();
    // Gives -1 if the continuation runs on any other thread, so 22 also proves it ran on the
    // caller.
    const auto after = slow.then(
        [&](const Result<int>& r) { return std::this_thread::get_id() == caller ? *r + 2 : -1; });
    ASSERT_TRUE(after.ready());
    EXPECT_EQ(after.wait(), Result<int>(22));

    // The failed outcome still reaches the continuation as a value, and the continuation turns its
    // message into a successful string, so a failure does not skip `then`.
    const auto passed_on =
        runtime.spawn([]() -> Result<int> { return fail("lost"); }).then([](const Result<int>& r) {
            return r ? std::string("value") : r.error().message;
        });
    EXPECT_EQ(wait_or_fail(passed_on), Result<std::string>("lost"));
}

// Each case starts `tasks` tasks that can only finish when all of them run at the same time.
struct ConcurrencyCase {
    const char* name;
    bool blocking;
    RuntimeOptions options;
    int tasks;
};

class RuntimeConcurrency : public ::testing::TestWithParam<ConcurrencyCase> {};

TEST_P(RuntimeConcurrency, RunsAsManyTasksAtOnceAsItHasThreads) {
    const auto& c = GetParam();
    Runtime runtime(c.options);
    // Every task waits for all the others, so they can only finish if each has its own thread at
    // the same time; the peak then equals the task count.
    auto meeting = std::make_shared<Meeting>(c.tasks);
    std::vector<Task<void>> tasks;
    for (int i = 0; i < c.tasks; ++i) {
        auto body = [meeting] { meeting->arrive_and_wait(); };
        tasks.push_back(c.blocking ? runtime.spawn_blocking(body) : runtime.spawn(body));
    }
    for (const auto& task : tasks) {
        const auto outcome = task.wait_for(give_up_after);
        // On timeout the meeting is released so the remaining tasks can end and the runtime can be
        // destroyed.
        if (!outcome) meeting->release();
        EXPECT_TRUE(outcome && *outcome) << "tasks did not run at the same time";
    }
    EXPECT_EQ(meeting->peak(), c.tasks);
}

// The second case needs twelve blocking tasks running together with only two workers, so the
// blocking pool has to grow well past the worker count.
INSTANTIATE_TEST_SUITE_P(Pools, RuntimeConcurrency,
                         ::testing::Values(ConcurrencyCase{"workers", false,
                                                           RuntimeOptions{4, 1, 10'000ms}, 4},
                                           ConcurrencyCase{"blocking_beyond_workers", true,
                                                           RuntimeOptions{2, 12, 10'000ms}, 12}),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

TEST(Runtime, BlockingPoolKeepsToItsBound) {
    Runtime runtime(RuntimeOptions{1, 2, 10'000ms});
    // Three tasks wait for a third arrival that only a free thread can bring: with two
    // threads at most, the first two must finish on release before the third runs.
    auto meeting = std::make_shared<Meeting>(3);
    std::vector<Task<void>> tasks;
    for (int i = 0; i < 3; ++i) {
        tasks.push_back(runtime.spawn_blocking([meeting] { meeting->arrive_and_wait(); }));
    }
    // Two arrivals mean both blocking threads are taken, and the third task stays queued.
    EXPECT_TRUE(meeting->wait_for_arrivals(2));
    // A worker task still runs while the blocking pool is full.
    EXPECT_EQ(wait_or_fail(runtime.spawn([] { return 5; })), Result<int>(5));
    // None can be done yet: the two running tasks wait for a third arrival that has no thread to
    // come from.
    EXPECT_FALSE(tasks[0].ready() || tasks[1].ready() || tasks[2].ready());
    meeting->release();
    for (const auto& task : tasks) EXPECT_TRUE(wait_or_fail(task));
    // A peak of 2 shows the third task only started after the first two had left.
    EXPECT_EQ(meeting->peak(), 2);
}

TEST(Runtime, BlockingTasksDoNotStarveWorkers) {
    Runtime runtime(RuntimeOptions{2, 16, 10'000ms});
    auto meeting = std::make_shared<Meeting>(1000);  // never reached: released below
    std::vector<Task<void>> blocked;
    // Sixteen tasks take every blocking thread the pool may have.
    for (int i = 0; i < 16; ++i) {
        blocked.push_back(runtime.spawn_blocking([meeting] { meeting->arrive_and_wait(); }));
    }
    std::vector<Task<int>> quick;
    // Twenty worker tasks must still finish on the two workers while every blocking thread is
    // stuck.
    for (int i = 0; i < 20; ++i) quick.push_back(runtime.spawn([i] { return i; }));
    for (int i = 0; i < 20; ++i) EXPECT_EQ(wait_or_fail(quick[i]), Result<int>(i));
    meeting->release();
    for (const auto& task : blocked) EXPECT_TRUE(wait_or_fail(task));
}

TEST(Runtime, BlockingThreadsThatEndWhenIdleAreReplaced) {
    // No keep-alive: a blocking thread ends as soon as it finds no work, so threads come and
    // go all the time.
    Runtime runtime(RuntimeOptions{1, 4, 0ms});
    // Tasks awaited one by one let each thread end between them, so a spawn may have to start a
    // new thread; the burst then needs up to four at once.
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(wait_or_fail(runtime.spawn_blocking([i] { return i; })), Result<int>(i));
    }
    std::vector<Task<int>> burst;
    for (int i = 0; i < 200; ++i) burst.push_back(runtime.spawn_blocking([i] { return i; }));
    for (int i = 0; i < 200; ++i) EXPECT_EQ(wait_or_fail(burst[i]), Result<int>(i));
}

TEST(Runtime, ShutdownFinishesQueuedTasks) {
    // With one thread per pool, tasks queue behind each other; destroying the runtime must run
    // every one of them before it returns.
    auto runtime = std::make_unique<Runtime>(RuntimeOptions{1, 1, 10'000ms});
    std::atomic<int> finished{0};
    std::vector<Task<void>> tasks;
    for (int i = 0; i < 50; ++i) {
        tasks.push_back(runtime->spawn([&finished] { ++finished; }));
        tasks.push_back(runtime->spawn_blocking([&finished] { ++finished; }));
    }
    runtime.reset();
    // The destructor has returned, and all 100 bodies ran before it did.
    EXPECT_EQ(finished.load(), 100);
    for (const auto& task : tasks) EXPECT_TRUE(task.ready());
}

TEST(Runtime, ManyThreadsSpawnAtOnce) {
    Runtime runtime(RuntimeOptions{3, 8, 10'000ms});
    std::atomic<int> sum{0};
    std::vector<std::thread> spawners;
    std::mutex tasks_mutex;
    std::vector<Task<void>> tasks;
    // Four threads spawn 250 tasks each, alternating between the pools: 1000 increments in all.
    for (int t = 0; t < 4; ++t) {
        spawners.emplace_back([&] {
            for (int i = 0; i < 250; ++i) {
                auto task = (i % 2 == 0) ? runtime.spawn([&sum] { ++sum; })
                                         : runtime.spawn_blocking([&sum] { ++sum; });
                // The vector is shared by every spawning thread, so it is locked; the spawn itself
                // happens outside the lock.
                std::lock_guard lock(tasks_mutex);
                tasks.push_back(std::move(task));
            }
        });
    }
    for (auto& spawner : spawners) spawner.join();
    for (const auto& task : tasks) EXPECT_TRUE(wait_or_fail(task));
    EXPECT_EQ(sum.load(), 1000);
}

}  // namespace
}  // namespace vantorel
