#pragma once
// Runtime: the program's shared asynchronous run time. Two pools of threads:
//   - workers, a fixed few, run asynchronous tasks (the page's commands, look-ups);
//   - the blocking pool, which grows on demand up to a bound and lets idle threads go after a
//     while, runs work that waits (window enumeration, media-session reads, sleeps, HTTP
//     exchanges), so waiting never takes a worker away from the others.
// spawn and spawn_blocking may be called from any thread and return a Task, a handle on the
// outcome that can be waited on or given a continuation. A task's exception never leaves its
// thread: it becomes a failed outcome.
//
// The destructor stops taking new tasks, lets the threads finish every task already queued
// and joins them; tasks spawned after that point fail with "the runtime has shut down". It
// must not run on one of the runtime's own threads.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/result.hpp"

namespace vantorel {

template <typename T>
class Task;

namespace task_detail {

template <typename R>
struct Unwrap {
    using type = R;
};
template <typename V>
struct Unwrap<Result<V>> {
    using type = V;
};

// A function returning Result<V> makes a Task<V>; one returning V (or void) a Task<V>.
template <typename F, typename... Args>
using ValueOf = typename Unwrap<std::remove_cvref_t<std::invoke_result_t<F&, Args...>>>::type;

std::string describe_exception(const std::exception_ptr& exception);

// Runs `function` and turns its return value or its exception into a Result.
template <typename V, typename F, typename... Args>
Result<V> run_catching(F& function, Args&&... args) {
    try {
        using R = std::remove_cvref_t<std::invoke_result_t<F&, Args...>>;
        if constexpr (std::is_void_v<R>) {
            std::invoke(function, std::forward<Args>(args)...);
            return ok();
        } else {
            return Result<V>(std::invoke(function, std::forward<Args>(args)...));
        }
    } catch (...) {
        return fail(describe_exception(std::current_exception()));
    }
}

template <typename T>
class State {
  public:
    using Continuation = std::function<void(const Result<T>&)>;

    void complete(Result<T> result) {
        std::vector<Continuation> continuations;
        {
            std::lock_guard lock(m_mutex);
            m_result.emplace(std::move(result));
            continuations.swap(m_continuations);
        }
        m_done.notify_all();
        // The result is never changed again, so it can be read without the lock.
        for (auto& continuation : continuations) continuation(*m_result);
    }

    void on_complete(Continuation continuation) {
        {
            std::unique_lock lock(m_mutex);
            if (!m_result) {
                m_continuations.push_back(std::move(continuation));
                return;
            }
        }
        continuation(*m_result);
    }

    bool ready() const {
        std::lock_guard lock(m_mutex);
        return m_result.has_value();
    }

    Result<T> wait() const {
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [this] { return m_result.has_value(); });
        return *m_result;
    }

    template <typename Rep, typename Period>
    std::optional<Result<T>> wait_for(std::chrono::duration<Rep, Period> limit) const {
        std::unique_lock lock(m_mutex);
        if (!m_done.wait_for(lock, limit, [this] { return m_result.has_value(); })) {
            return std::nullopt;
        }
        return *m_result;
    }

  private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_done;
    std::optional<Result<T>> m_result;
    std::vector<Continuation> m_continuations;
};

}  // namespace task_detail

// A handle on the outcome of one task. Copies share the outcome; dropping every handle does
// not cancel the task. T must be copyable: every waiter gets its own copy.
template <typename T>
class Task {
  public:
    using value_type = T;

    // A task that is already finished with `result`.
    static Task ready_with(Result<T> result) {
        auto state = std::make_shared<task_detail::State<T>>();
        state->complete(std::move(result));
        return Task(std::move(state));
    }

    bool ready() const { return m_state->ready(); }

    // Blocks the calling thread until the task has finished. A worker that waits here is
    // taken from the others for that time; prefer `then` inside tasks.
    Result<T> wait() const { return m_state->wait(); }

    // Like wait, but gives up after `limit` (none: the task was still running).
    template <typename Rep, typename Period>
    std::optional<Result<T>> wait_for(std::chrono::duration<Rep, Period> limit) const {
        return m_state->wait_for(limit);
    }

    // Runs `continuation(const Result<T>&)` once the task has finished: on the thread that
    // finishes it, or at once on the calling thread when it has already finished. Keep it
    // short, or spawn from it. Its return value (or exception) is the new task's outcome.
    template <typename F>
    auto then(F continuation) const -> Task<task_detail::ValueOf<F, const Result<T>&>> {
        using V = task_detail::ValueOf<F, const Result<T>&>;
        auto next = std::make_shared<task_detail::State<V>>();
        m_state->on_complete(
            [next, continuation = std::move(continuation)](const Result<T>& result) mutable {
                next->complete(task_detail::run_catching<V>(continuation, result));
            });
        return Task<V>(std::move(next));
    }

  private:
    template <typename U>
    friend class Task;
    friend class Runtime;

    explicit Task(std::shared_ptr<task_detail::State<T>> state) : m_state(std::move(state)) {}

    std::shared_ptr<task_detail::State<T>> m_state;
};

struct RuntimeOptions {
    std::size_t worker_threads = 4;
    std::size_t max_blocking_threads = 64;
    // An idle blocking thread ends after this long without work.
    std::chrono::milliseconds blocking_keep_alive{10'000};
};

class Runtime {
  public:
    explicit Runtime(RuntimeOptions options = {});
    ~Runtime();

    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // Runs `function()` on a worker. Returns at once.
    template <typename F>
    auto spawn(F function) -> Task<task_detail::ValueOf<F>> {
        return submit(Pool::workers, std::move(function));
    }

    // Runs `function()` on the blocking pool, starting a new thread when none is idle and
    // the bound allows; beyond the bound it waits for a free thread. Returns at once.
    template <typename F>
    auto spawn_blocking(F function) -> Task<task_detail::ValueOf<F>> {
        return submit(Pool::blocking, std::move(function));
    }

    // Whether the calling thread is one of this runtime's workers / blocking threads.
    bool on_worker_thread() const;
    bool on_blocking_thread() const;

  private:
    enum class Pool { workers, blocking };
    class ThreadPool;

    template <typename F>
    auto submit(Pool pool, F function) -> Task<task_detail::ValueOf<F>> {
        using V = task_detail::ValueOf<F>;
        auto state = std::make_shared<task_detail::State<V>>();
        // Held by a shared_ptr so the job stays copyable for std::function even when the
        // function itself can only be moved.
        auto shared_function = std::make_shared<F>(std::move(function));
        const bool queued = enqueue(pool, [state, shared_function] {
            state->complete(task_detail::run_catching<V>(*shared_function));
        });
        if (!queued) state->complete(fail(std::string(shut_down_message)));
        return Task<V>(std::move(state));
    }

    bool enqueue(Pool pool, std::function<void()> job);

    static constexpr std::string_view shut_down_message = "the runtime has shut down";

    std::unique_ptr<ThreadPool> m_workers;
    std::unique_ptr<ThreadPool> m_blocking;
};

}  // namespace vantorel
