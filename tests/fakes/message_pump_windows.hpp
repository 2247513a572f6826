#pragma once
// Driving the test thread's Windows messages from a test: the code under test takes hand-overs,
// posted tasks and window requests only while its thread's messages are dispatched.

#include <windows.h>

#include <chrono>

namespace vantorel::testing {

// Dispatches the thread's messages until `condition` holds or `limit` has passed; gives its last
// answer. A wait for other parts, never a measurement of speed.
template <typename Condition>
bool pump_until(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return condition();
        MSG message{};
        bool dispatched = false;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
            dispatched = true;
        }
        if (!dispatched) {
            // Wakes for the next message or after a short while, for conditions that other
            // threads and processes make true.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
    }
    return true;
}

// Dispatches whatever comes for `duration`: to see that something does NOT happen.
inline void pump_for(std::chrono::milliseconds duration) {
    pump_until([] { return false; }, duration);
}

}  // namespace vantorel::testing
