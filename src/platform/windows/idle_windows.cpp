/*
 * Measures keyboard and mouse idleness in milliseconds: GetTickCount minus the last input's tick,
 * taken through ticks_since.
 */
#include "platform/windows/idle_windows.hpp"

#include "platform/windows/win32_windows.hpp"

namespace vantorel {

std::uint32_t ticks_since(std::uint32_t last_input_tick, std::uint32_t now_tick) {
    return static_cast<std::uint32_t>(now_tick - last_input_tick);
}

std::uint64_t WindowsIdleClock::idle_millis() const {
    LASTINPUTINFO info{};
    // GetLastInputInfo requires cbSize set before the call.
    info.cbSize = sizeof(info);
    if (!GetLastInputInfo(&info)) return 0;
    return ticks_since(info.dwTime, GetTickCount());
}

}  // namespace vantorel
