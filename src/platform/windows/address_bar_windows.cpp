#include "platform/windows/address_bar_windows.hpp"

namespace vantorel {

std::optional<std::string> WindowsAddressBar::address_bar_url(const OpenWindow&) const {
    return std::nullopt;
}

}  // namespace vantorel
