#pragma once
// Keyboard and mouse idleness on an X11 desktop, from the MIT-SCREEN-SAVER extension: the
// server's time since its last input event, from any device (synthetic input through XTEST
// counts too).

#include <optional>
#include <string>

#include "platform/environment.hpp"
#include "platform/idle_clock.hpp"

namespace vantorel {

class X11IdleClock final : public IdleClock {
  public:
    // The X server is DISPLAY of `environment`, read once here.
    explicit X11IdleClock(const Environment& environment);

    // Any thread: every call opens a connection of its own. 0 (never away) when DISPLAY is
    // unset, the server cannot be reached or it lacks the extension.
    std::uint64_t idle_millis() const override;

  private:
    std::optional<std::string> m_display_name;
};

}  // namespace vantorel
