#pragma once
// Starting the program when the user logs in ("Start with Windows" in the program's words).

#include "core/result.hpp"

namespace vantorel {

class Autostart {
  public:
    virtual ~Autostart() = default;

    // Whether the program is registered to start at login. An error when the system cannot
    // tell (the registration cannot be read).
    virtual Result<bool> is_enabled() const = 0;
    // Registers the program with its launch arguments; a registration already there is
    // replaced. The error text of the failed write otherwise.
    virtual Result<void> enable() = 0;
    // Removes the registration; nothing to remove is no error.
    virtual Result<void> disable() = 0;
};

}  // namespace vantorel
