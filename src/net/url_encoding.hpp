#pragma once
// Text encodings used around URLs: percent-encoding of one URL component (libcurl's escaping)
// and the reading of application/x-www-form-urlencoded text. Pure functions of their input; they
// never fail, touch no global state and may be called from any thread.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantorel {

// One name/value pair of a query string or a form body, in the order written.
using QueryPair = std::pair<std::string, std::string>;

// Every byte except A-Z a-z 0-9 "-" "." "_" "~" as "%" and two upper-case hex digits, so the
// result can stand as any one component of a URL (a path segment, a query value, a domain
// inside another URL's query). "ü" gives "%C3%BC", a blank "%20".
std::string percent_encode(std::string_view component);

// Decodes every "%" followed by two hex digits into that byte; a "%" that is not followed so
// stays as written. With `plus_as_space` a "+" becomes a blank (form bodies and queries).
std::string percent_decode(std::string_view text, bool plus_as_space = false);

// Reads application/x-www-form-urlencoded text (a query without its "?" or a form body):
// split at "&", empty pieces skipped, name and value split at the first "=" (a piece without
// "=" is a name with an empty value), "+" read as a blank and %XX decoded.
std::vector<QueryPair> parse_form_urlencoded(std::string_view text);

}  // namespace vantorel
