/*
 * Checks that ticks_since counts the ticks from the last input to now, including when the 32-bit
 * counter wraps in between.
 */
#include "platform/windows/idle_windows.hpp"

#include <gtest/gtest.h>

namespace vantorel {
namespace {

TEST(WindowsIdleClock, IdleTimeSurvivesTheTickCounterWrap) {
    struct Case {
        const char* name;
        std::uint32_t last_input;
        std::uint32_t now;
        std::uint32_t expected;
    };
    // For example, from 0xFFFFFF00 to 0x100 there are 0x100 ticks up to the wrap and 0x100 after
    // it, giving 0x200.
    const Case cases[] = {
        {"plain", 1'000, 61'000, 60'000},
        {"input this tick", 5, 5, 0},
        {"counter wrapped since the input", 0xFFFF'FF00u, 0x100, 0x200},
        {"input right before the wrap", 0xFFFF'FFFFu, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ticks_since(c.last_input, c.now), c.expected);
    }
}

}  // namespace
}  // namespace vantorel
