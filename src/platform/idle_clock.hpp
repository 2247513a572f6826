#pragma once
// How long the keyboard and mouse have been idle.

#include <cstdint>

namespace vantorel {

class IdleClock {
public:
    virtual ~IdleClock() = default;

    // Milliseconds since the last keyboard or mouse input; 0 (never away) when the system
    // cannot tell.
    virtual std::uint64_t idle_millis() const = 0;
};

}  // namespace vantorel
