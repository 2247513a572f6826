#include "platform/windows/com_worker_windows.hpp"

#include <gtest/gtest.h>

#include <objbase.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/windows/win32_windows.hpp"

namespace vantorel {
namespace {

using namespace std::chrono_literals;
using Clock = ComWorker::Clock;

// A job that blocks until the test lets it go, as a call into a hung process would.
class Gate {
  public:
    void open() {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    void pass() {
        std::unique_lock lock(m_mutex);
        ++m_waiting;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
    }
    // Waits until `count` jobs are held at the gate.
    bool holds(int count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 10s, [&] { return m_waiting >= count; });
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
    int m_waiting = 0;
};

TEST(ComWorker, RunsJobsOnAThreadOfItsOwnInTheMultithreadedApartment) {
    ComWorker worker;
    const DWORD caller = GetCurrentThreadId();
    const auto thread = worker.run<DWORD>([] { return GetCurrentThreadId(); }, Clock::now() + 10s);
    ASSERT_TRUE(thread);
    EXPECT_NE(*thread, caller);

    const auto apartment = worker.run<HRESULT>(
        [] {
            // Already in the MTA: asking again for it gives S_FALSE; asking for a
            // single-threaded apartment is refused.
            const HRESULT again = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            if (SUCCEEDED(again)) CoUninitialize();
            return CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        },
        Clock::now() + 10s);
    ASSERT_TRUE(apartment);
    EXPECT_EQ(*apartment, RPC_E_CHANGED_MODE);

    // A job that throws gives none, and the worker goes on.
    EXPECT_EQ(worker.run<int>([]() -> int { throw std::runtime_error("no"); }, Clock::now() + 10s),
              std::nullopt);
    EXPECT_EQ(worker.run<int>([] { return 7; }, Clock::now() + 10s), 7);
}

TEST(ComWorker, HungJobCostsItsCallerOnlyTheWaitAndLaterJobsMoveOn) {
    ComWorker worker(2);
    Gate gate;
    std::atomic<bool> hung_job_ended{false};

    const auto started = Clock::now();
    EXPECT_EQ(worker.run<int>(
                  [&] {
                      gate.pass();
                      hung_job_ended = true;
                      return 1;
                  },
                  Clock::now() + 2s),
              std::nullopt);
    EXPECT_LT(Clock::now() - started, 8s);
    ASSERT_TRUE(gate.holds(1));

    // The next job runs on a new thread while the first is still held.
    EXPECT_EQ(worker.run<int>([] { return 2; }, Clock::now() + 10s), 2);
    EXPECT_FALSE(hung_job_ended);

    gate.open();
}

TEST(ComWorker, TooManyHungThreadsRefuseAtOnceUntilOneComesBack) {
    ComWorker worker(2);
    Gate gate;
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(worker.run<int>(
                      [&] {
                          gate.pass();
                          return 0;
                      },
                      Clock::now() + 2s),
                  std::nullopt);
    }
    ASSERT_TRUE(gate.holds(2));

    std::atomic<bool> ran{false};
    const auto started = Clock::now();
    EXPECT_EQ(worker.run<int>(
                  [&] {
                      ran = true;
                      return 3;
                  },
                  Clock::now() + 10s),
              std::nullopt);
    EXPECT_LT(Clock::now() - started, 5s);
    EXPECT_FALSE(ran);

    gate.open();
    std::optional<int> answer;
    for (const auto deadline = Clock::now() + 10s; !answer && Clock::now() < deadline;) {
        answer = worker.run<int>([] { return 4; }, Clock::now() + 10s);
        if (!answer) std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(answer, 4);
}

TEST(ComWorker, JobWhoseCallerGaveUpBeforeItStartedNeverRuns) {
    ComWorker worker;
    Gate gate;
    std::atomic<bool> queued_ran{false};
    std::thread first([&] {
        worker.run<int>(
            [&] {
                gate.pass();
                return 0;
            },
            Clock::now() + 10s);
    });
    ASSERT_TRUE(gate.holds(1));
    // Queued behind the held job, given up at its deadline.
    EXPECT_EQ(worker.run<int>(
                  [&] {
                      queued_ran = true;
                      return 1;
                  },
                  Clock::now() + 100ms),
              std::nullopt);
    gate.open();
    first.join();
    // Once this one ran on the same thread, the one before it would have run too.
    EXPECT_EQ(worker.run<int>([] { return 2; }, Clock::now() + 10s), 2);
    EXPECT_FALSE(queued_ran);
}

}  // namespace
}  // namespace vantorel
