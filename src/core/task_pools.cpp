#include "core/task_pools.hpp"

#include <algorithm>
#include <deque>
#include <stdexcept>

namespace vantorel {

namespace task_detail {

std::string describe_exception(const std::exception_ptr& exception) {
    try {
        std::rethrow_exception(exception);
    } catch (const std::exception& error) {
        return std::string("task failed: ") + error.what();
    } catch (...) {
        return "task failed: unknown exception";
    }
}

}  // namespace task_detail

namespace {

// Which pool of which runtime the current thread belongs to; set once at thread start.
thread_local const void* current_pool = nullptr;

}  // namespace

// Threads that take jobs from one queue. `min_threads` start at once and stay; more start
// while every thread is busy, up to `max_threads`, and end after `keep_alive` without work.
class Runtime::ThreadPool {
  public:
    ThreadPool(std::size_t min_threads, std::size_t max_threads,
               std::chrono::milliseconds keep_alive)
        : m_min_threads(min_threads),
          m_max_threads(std::max<std::size_t>(max_threads, std::max<std::size_t>(min_threads, 1))),
          m_keep_alive(keep_alive) {
        std::lock_guard lock(m_mutex);
        for (std::size_t i = 0; i < m_min_threads; ++i) start_thread();
    }

    ~ThreadPool() { shut_down(); }

    bool post(std::function<void()> job) {
        std::vector<std::thread> finished;
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping) return false;
            finished = take_finished();
            m_queue.push_back(std::move(job));
            if (m_idle < m_queue.size() && m_live < m_max_threads) start_thread();
        }
        m_wake.notify_one();
        for (auto& thread : finished) thread.join();
        return true;
    }

    // Refuses new jobs, lets the threads run what is queued, then joins them.
    void shut_down() {
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
            threads.swap(m_threads);
        }
        m_wake.notify_all();
        for (auto& thread : threads) {
            if (thread.joinable()) thread.join();
        }
    }

    bool owns_current_thread() const { return current_pool == this; }

  private:
    // Called with m_mutex held.
    void start_thread() {
        m_threads.emplace_back([this] { run(); });
        ++m_live;
    }

    // Threads that ended on their own; joined outside the lock. Called with m_mutex held.
    std::vector<std::thread> take_finished() {
        std::vector<std::thread> finished;
        for (const auto id : m_finished_ids) {
            const auto found =
                std::find_if(m_threads.begin(), m_threads.end(),
                             [id](const std::thread& t) { return t.get_id() == id; });
            if (found != m_threads.end()) {
                finished.push_back(std::move(*found));
                m_threads.erase(found);
            }
        }
        m_finished_ids.clear();
        return finished;
    }

    void run() {
        current_pool = this;
        std::unique_lock lock(m_mutex);
        while (true) {
            if (!m_queue.empty()) {
                auto job = std::move(m_queue.front());
                m_queue.pop_front();
                lock.unlock();
                // Jobs made by Runtime catch everything themselves; this only keeps a stray
                // exception from ending the process through the thread's entry.
                try {
                    job();
                } catch (...) {
                }
                lock.lock();
                continue;
            }
            if (m_stopping) return;
            ++m_idle;
            const auto has_work = [this] { return m_stopping || !m_queue.empty(); };
            bool woken = true;
            if (m_live > m_min_threads) {
                woken = m_wake.wait_for(lock, m_keep_alive, has_work);
            } else {
                m_wake.wait(lock, has_work);
            }
            --m_idle;
            if (!woken && m_live > m_min_threads) {
                --m_live;
                // Still listed in m_threads, so shut_down joins it if it comes first;
                // otherwise the next post joins it.
                m_finished_ids.push_back(std::this_thread::get_id());
                return;
            }
        }
    }

    const std::size_t m_min_threads;
    const std::size_t m_max_threads;
    const std::chrono::milliseconds m_keep_alive;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_queue;
    std::vector<std::thread> m_threads;
    std::vector<std::thread::id> m_finished_ids;
    std::size_t m_idle = 0;
    std::size_t m_live = 0;  // started and not ended on their own
    bool m_stopping = false;
};

Runtime::Runtime(RuntimeOptions options)
    : m_workers(std::make_unique<ThreadPool>(std::max<std::size_t>(options.worker_threads, 1),
                                             std::max<std::size_t>(options.worker_threads, 1),
                                             std::chrono::milliseconds::zero())),
      m_blocking(std::make_unique<ThreadPool>(0, options.max_blocking_threads,
                                              options.blocking_keep_alive)) {}

Runtime::~Runtime() {
    // Workers first: a worker task may still hand work to the blocking pool while it ends.
    m_workers->shut_down();
    m_blocking->shut_down();
}

bool Runtime::enqueue(Pool pool, std::function<void()> job) {
    return (pool == Pool::workers ? m_workers : m_blocking)->post(std::move(job));
}

bool Runtime::on_worker_thread() const { return m_workers->owns_current_thread(); }

bool Runtime::on_blocking_thread() const { return m_blocking->owns_current_thread(); }

}  // namespace vantorel
