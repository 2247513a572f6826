#pragma once
// Time as the program sees it. Services take a Clock& so tests can move time by hand instead
// of sleeping; the composition root hands out one SystemClock.

#include <chrono>
#include <cstdint>

namespace vantorel {

class Clock {
public:
    virtual ~Clock() = default;

    // Whole seconds of the wall clock since 1970-01-01 UTC, the fraction dropped; a clock set
    // before 1970 gives 0.
    virtual std::uint64_t unix_seconds() const = 0;
    // The same instant in milliseconds.
    virtual std::uint64_t unix_millis() const = 0;
    // A monotonic reading for measuring intervals.
    virtual std::chrono::steady_clock::time_point monotonic() const = 0;
    // Blocks the calling thread for `duration` (a fake clock advances itself instead).
    virtual void sleep_for(std::chrono::milliseconds duration) = 0;
};

class SystemClock final : public Clock {
public:
    std::uint64_t unix_seconds() const override;
    std::uint64_t unix_millis() const override;
    std::chrono::steady_clock::time_point monotonic() const override;
    void sleep_for(std::chrono::milliseconds duration) override;
};

// Sum of two stored times that saturates at the largest value instead of wrapping: a time
// that cannot be reached is never reached.
constexpr std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

constexpr std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
    return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b;
}

// The same for signed numbers (positions, durations, times from peers): held at whichever end
// of the range the exact result lies beyond.
constexpr std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) return b < 0 ? INT64_MIN : INT64_MAX;
    return sum;
}

constexpr std::int64_t saturating_sub(std::int64_t a, std::int64_t b) {
    std::int64_t difference = 0;
    if (__builtin_sub_overflow(a, b, &difference)) return b < 0 ? INT64_MAX : INT64_MIN;
    return difference;
}

constexpr std::int64_t saturating_mul(std::int64_t a, std::int64_t b) {
    std::int64_t product = 0;
    if (__builtin_mul_overflow(a, b, &product)) return (a < 0) != (b < 0) ? INT64_MIN : INT64_MAX;
    return product;
}

}  // namespace vantorel
