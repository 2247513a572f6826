#pragma once
// The addresses of an activity's pictures and buttons as Discord gets them. A small URL parser
// for https addresses that follows the browsers' URL standard (WHATWG) for the parts such an
// address uses, so that two spellings of one address compare and clip the same way. Pure; any
// thread.

#include <optional>
#include <string>
#include <string_view>

namespace vantorel {

// The form of a picture or button address that Discord gets: an absolute https URL whose host
// has a dot (an IPv4 address passes, a bare name or an IPv6 literal does not), normalised as a
// browser does (scheme and host in lower case, default port dropped, path and query
// percent-encoded, dot segments resolved, a bare host given the path "/"), at most 299 bytes.
// None when refused. Host names outside ASCII take their ASCII form through the system's IDNA
// mapping (platform/idna.hpp); one the mapping refuses is refused.
std::optional<std::string> check_image_url(std::string_view text);

}  // namespace vantorel
