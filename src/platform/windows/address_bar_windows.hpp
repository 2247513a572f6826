#pragma once
// The address bar of a browser window on Windows, which only UI Automation can read. This
// build does not read it yet: every window gives none, so a site rule's "{link}" is empty and
// its icon comes from the rule's match text.

#include "platform/address_bar.hpp"

namespace vantorel {

class WindowsAddressBar final : public AddressBar {
  public:
    // Any thread; always none.
    std::optional<std::string> address_bar_url(const OpenWindow& window) const override;
};

}  // namespace vantorel
