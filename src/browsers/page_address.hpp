#pragma once
// The page address in a browser's address bar. Browsers show addresses in many forms
// ("example.com/a" without its scheme, "chrome://settings", "about:blank", a search typed in); only
// web pages count. Pure; any thread; never fails.

#include <optional>
#include <string>
#include <string_view>

namespace vantorel {

// The address-bar text as a page address, or none:
//  - trimmed; empty, or holding a space (U+0020), gives none;
//  - "http://" or "https://" (in these lower-case letters) is kept as written; any other
//    "scheme://" and "about:" give none; anything else gets "https://" in front;
//  - it must then parse as an absolute URL whose host holds a dot (two or more labels, or an
//    IPv4 address; not a single-label name, not a bracketed IPv6 address);
//  - the result is the URL's serialized form (scheme and host lower-cased, default port
//    dropped, "/" for an empty path). Text that is not valid UTF-8 is read with U+FFFD in place
//    of the bad bytes.
std::optional<std::string> normalize_address(std::string_view text);

}  // namespace vantorel
