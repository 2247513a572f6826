#include "platform/windows/com_worker_windows.hpp"

#include <objbase.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <thread>
#include <utility>

#include "platform/windows/win32_windows.hpp"

namespace vantorel {

struct ComWorker::Lane {
    enum class State { queued, running, finished, failed, abandoned };

    struct Task {
        std::function<void()> job;
        State state = State::queued;
    };

    // How many of the worker's threads are left running overdue jobs.
    std::shared_ptr<std::atomic<std::size_t>> left_behind_count;

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::shared_ptr<Task>> queue;
    bool started = false;
    bool stopping = false;
    bool left_behind = false;

    // The thread's body: runs the queue until the lane is stopped and nothing is left.
    static void serve(const std::shared_ptr<Lane>& lane) {
        // The result does not matter: a thread of our own is never in another apartment.
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        std::unique_lock lock(lane->mutex);
        for (;;) {
            lane->changed.wait(lock, [&] { return lane->stopping || !lane->queue.empty(); });
            if (lane->queue.empty()) break;
            const std::shared_ptr<Task> task = std::move(lane->queue.front());
            lane->queue.pop_front();
            if (task->state != State::queued) continue;
            task->state = State::running;
            lock.unlock();
            bool ok = true;
            try {
                task->job();
            } catch (...) {
                ok = false;
            }
            // Whatever the job held goes before its caller hears of the end.
            task->job = nullptr;
            lock.lock();
            task->state = ok ? State::finished : State::failed;
            lane->changed.notify_all();
        }
        if (lane->left_behind) lane->left_behind_count->fetch_sub(1);
    }
};

ComWorker::ComWorker(std::size_t most_left_behind)
    : m_most_left_behind(most_left_behind),
      m_left_behind(std::make_shared<std::atomic<std::size_t>>(0)) {}

ComWorker::~ComWorker() {
    std::shared_ptr<Lane> lane;
    {
        std::lock_guard lock(m_mutex);
        lane = std::move(m_lane);
    }
    if (!lane) return;
    std::lock_guard lock(lane->mutex);
    lane->stopping = true;
    lane->changed.notify_all();
}

std::shared_ptr<ComWorker::Lane> ComWorker::current_lane() {
    std::lock_guard lock(m_mutex);
    if (!m_lane) {
        m_lane = std::make_shared<Lane>();
        m_lane->left_behind_count = m_left_behind;
    }
    return m_lane;
}

void ComWorker::leave_behind(const std::shared_ptr<Lane>& lane) {
    {
        std::lock_guard lock(m_mutex);
        if (m_lane == lane) m_lane.reset();
    }
    // Called with the lane's mutex held: the thread is busy with the overdue job, and sees
    // `stopping` when it comes back.
    if (!lane->left_behind) {
        lane->left_behind = true;
        lane->left_behind_count->fetch_add(1);
    }
    lane->stopping = true;
}

bool ComWorker::run_job(std::function<void()> job, Clock::time_point deadline) {
    if (m_left_behind->load() >= m_most_left_behind) return false;
    auto task = std::make_shared<Lane::Task>();
    task->job = std::move(job);

    // Another caller may leave the lane behind between the look-up and the lock: then once
    // more, on the lane that replaced it.
    std::shared_ptr<Lane> lane = current_lane();
    std::unique_lock lock(lane->mutex);
    if (lane->stopping) {
        lock.unlock();
        lane = current_lane();
        lock = std::unique_lock(lane->mutex);
        if (lane->stopping) return false;
    }
    if (!lane->started) {
        try {
            std::thread([lane] { Lane::serve(lane); }).detach();
        } catch (...) {
            return false;  // no thread could be had
        }
        lane->started = true;
    }
    lane->queue.push_back(task);
    lane->changed.notify_all();

    const bool ended = lane->changed.wait_until(lock, deadline, [&] {
        return task->state == Lane::State::finished || task->state == Lane::State::failed;
    });
    if (ended) return task->state == Lane::State::finished;
    if (task->state == Lane::State::running) {
        leave_behind(lane);
    } else {
        task->state = Lane::State::abandoned;
    }
    return false;
}

}  // namespace vantorel
