#pragma once
// The address shown in a browser window's address bar.

#include <optional>
#include <string>

#include "platform/window_list.hpp"

namespace vantorel {

class AddressBar {
public:
    virtual ~AddressBar() = default;

    // The normalised http(s) address in the address bar of `window`, as the window list gave it
    // (its title and owning process), or none (no such window, no accessible address bar, or a
    // value that is no web address); never the address of another window. Blocking; never
    // fails.
    virtual std::optional<std::string> address_bar_url(const OpenWindow& window) const = 0;
};

}  // namespace vantorel
