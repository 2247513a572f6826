#pragma once
// A thread in the multithreaded COM apartment for reads that wait on other processes through
// COM (the media sessions, UI Automation), so that the caller waits no longer than it chose,
// whatever the other side does: a call into a hung player or browser can block for as long
// as it likes, but only this worker's thread, never the engine's.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace vantorel {

class ComWorker {
  public:
    using Clock = std::chrono::steady_clock;

    // At most `most_left_behind` threads may be left running jobs that overran their callers'
    // deadlines; beyond that, calls give none at once until one of them comes back.
    explicit ComWorker(std::size_t most_left_behind = 2);
    // The thread ends once it has finished the job it runs, if any; it is not waited for.
    ~ComWorker();

    ComWorker(const ComWorker&) = delete;
    ComWorker& operator=(const ComWorker&) = delete;

    // Runs `job` on the worker's thread, after the jobs handed over before it, and waits for
    // it until `deadline`. Gives the job's value, or none when it did not finish in time or
    // threw: a job that had not started by the deadline never runs; one that had goes on
    // alone, its value dropped, and later jobs go to a new thread. Any thread, several at once.
    // The thread was joined to the multithreaded apartment (CoInitializeEx) before its first
    // job and is never uninitialised.
    template <typename T>
    std::optional<T> run(std::function<T()> job, Clock::time_point deadline) {
        auto value = std::make_shared<std::optional<T>>();
        const bool finished = run_job([job = std::move(job), value] { *value = job(); }, deadline);
        if (!finished) return std::nullopt;
        return std::move(*value);
    }

  private:
    struct Lane;

    // True when `job` ran to its end, without throwing, before `deadline`.
    bool run_job(std::function<void()> job, Clock::time_point deadline);

    std::shared_ptr<Lane> current_lane();
    void leave_behind(const std::shared_ptr<Lane>& lane);

    const std::size_t m_most_left_behind;
    const std::shared_ptr<std::atomic<std::size_t>> m_left_behind;
    std::mutex m_mutex;
    std::shared_ptr<Lane> m_lane;
};

}  // namespace vantorel
