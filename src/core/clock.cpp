/*
 * SystemClock reads the system wall and steady clocks and sleeps the calling thread.
 */
#include "core/clock.hpp"

#include <thread>

namespace vantorel {

namespace {

template <typename Unit>
std::uint64_t since_epoch() {
    const auto elapsed = std::chrono::system_clock::now().time_since_epoch();
    const auto count = std::chrono::duration_cast<Unit>(elapsed).count();
    // duration_cast truncates, so 1.9 s gives 1; a negative count, from a clock set before 1970,
    // is clamped to 0.
    return count < 0 ? 0 : static_cast<std::uint64_t>(count);
}

}  // namespace

std::uint64_t SystemClock::unix_seconds() const { return since_epoch<std::chrono::seconds>(); }

std::uint64_t SystemClock::unix_millis() const {
    return since_epoch<std::chrono::milliseconds>();
}

std::chrono::steady_clock::time_point SystemClock::monotonic() const {
    return std::chrono::steady_clock::now();
}

void SystemClock::sleep_for(std::chrono::milliseconds duration) {
    std::this_thread::sleep_for(duration);
}

}  // namespace vantorel
