#pragma once
// Icon addresses at the public favicon service. Pure functions; safe from any thread.

#include <string>
#include <string_view>

namespace vantorel {

// The favicon service's address for `domain` at size 256. The domain is percent-encoded
// (every byte but A-Z, a-z, 0-9, "-", ".", "_", "~" becomes "%XX", upper-case hex). Never fails.
std::string favicon_url(std::string_view domain);

}  // namespace vantorel
