#pragma once
// A clock that moves only when told: sleep_for advances it at once, so code that waits on a
// Clock runs without real delays.

#include <atomic>
#include <chrono>
#include <thread>

#include "core/clock.hpp"

namespace vantorel::testing {

class ManualClock final : public Clock {
public:
    explicit ManualClock(std::uint64_t unix_millis = 1'700'000'000'000ULL)
        : m_unix_millis(unix_millis) {}

    std::uint64_t unix_seconds() const override { return m_unix_millis.load() / 1000; }
    std::uint64_t unix_millis() const override { return m_unix_millis.load(); }
    std::chrono::steady_clock::time_point monotonic() const override {
        return std::chrono::steady_clock::time_point(
            std::chrono::milliseconds(m_monotonic_millis.load()));
    }
    void sleep_for(std::chrono::milliseconds duration) override {
        advance(duration);
        std::this_thread::yield();
    }

    void advance(std::chrono::milliseconds duration) {
        m_unix_millis += static_cast<std::uint64_t>(duration.count());
        m_monotonic_millis += duration.count();
    }
    void set_unix_seconds(std::uint64_t seconds) { m_unix_millis = seconds * 1000; }

private:
    std::atomic<std::uint64_t> m_unix_millis;
    std::atomic<std::int64_t> m_monotonic_millis{1'000'000};
};

}  // namespace vantorel::testing
