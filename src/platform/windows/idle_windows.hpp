#pragma once
// Keyboard and mouse idleness on Windows: GetLastInputInfo against GetTickCount.

#include <cstdint>

#include "platform/idle_clock.hpp"

namespace vantorel {

// Milliseconds from the tick count of the last input to the current one. Both are 32-bit
// counters that wrap after about 49.7 days; the unsigned difference stays right across a wrap.
std::uint32_t ticks_since(std::uint32_t last_input_tick, std::uint32_t now_tick);

class WindowsIdleClock final : public IdleClock {
  public:
    // Any thread. 0 when GetLastInputInfo fails.
    std::uint64_t idle_millis() const override;
};

}  // namespace vantorel
