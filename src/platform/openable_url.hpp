#pragma once
// Which links the URL opener hands to the system: web, e-mail and phone links only, on every OS.

#include <string_view>

#include "core/result.hpp"

namespace vantorel {

// Pure: success when `url` may be opened: it has the scheme http or https followed by "//", or
// mailto or tel (schemes compared without regard to case), and holds no control characters.
// Otherwise the text the user sees.
Result<void> check_openable_url(std::string_view url);

}  // namespace vantorel
