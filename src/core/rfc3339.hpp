#pragma once
// Internet date-times (RFC 3339) as Unix seconds. Pure; safe from any thread.

#include <cstdint>
#include <optional>
#include <string_view>

namespace vantorel {

// Reads "YYYY-MM-DD", one of "T", "t" or a space, "hh:mm:ss" with an optional fraction of any
// length after a ".", then "Z", "z" or an offset "+hh:mm" / "-hh:mm", and nothing else. Gives the
// moment in whole seconds since 1970-01-01 UTC, the fraction dropped (a leap second ":60" counts
// as the second before it). None for text that does not have that form or names a day, hour or
// offset that does not exist. The moment may lie before 1970 (a negative count).
std::optional<std::int64_t> parse_rfc3339(std::string_view text);

}  // namespace vantorel
