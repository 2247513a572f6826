#pragma once
// Guarded<T>: a value behind one mutex, reached only through `with`, which runs a function on
// the value while the lock is held. When that function throws, the lock gets a failure mark:
// the value may be half changed, so every later `with` throws LockPoisoned instead of using it.
// Not re-entrant: calling `with` again from inside the function deadlocks.

#include <mutex>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

namespace vantorel {

class LockPoisoned : public std::runtime_error {
public:
    explicit LockPoisoned(const std::string& what)
        : std::runtime_error(what + ": a thread failed while holding this lock") {}
};

template <typename T>
class Guarded {
public:
    explicit Guarded(std::string name, T value = T{})
        : m_name(std::move(name)), m_value(std::move(value)) {}

    template <typename Function>
    auto with(Function&& function) -> std::invoke_result_t<Function, T&> {
        std::lock_guard lock(m_mutex);
        if (m_poisoned) throw LockPoisoned(m_name);
        try {
            return std::forward<Function>(function)(m_value);
        } catch (...) {
            m_poisoned = true;
            throw;
        }
    }

    // A copy of the value, taken under the lock.
    T copy() {
        return with([](T& value) { return value; });
    }

    bool poisoned() {
        std::lock_guard lock(m_mutex);
        return m_poisoned;
    }

private:
    std::string m_name;
    std::mutex m_mutex;
    bool m_poisoned = false;
    T m_value;
};

}  // namespace vantorel
