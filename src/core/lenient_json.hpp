#pragma once
// Lenient reading of web services' answers (the League client's, Trakt's): a member that is
// missing, or is of another JSON type than the one wanted, gives the default instead of an
// error, and a member of anything that is not an object counts as missing. Pure; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vantorel::lenient_json {

// The member `key` of `value` when `value` is an object that has it; JSON null otherwise.
const nlohmann::json& member(const nlohmann::json& value, std::string_view key);

// The text of a JSON string; "" for anything else.
std::string text_of(const nlohmann::json& value);

// A JSON integer in the signed 64-bit range; none for anything else (a fraction, an exponent,
// an integer above 2^63 - 1, another type).
std::optional<std::int64_t> integer_of(const nlohmann::json& value);

// A JSON integer from 0 to 2^64 - 1 ("-0" reads as 0); none for anything else (a negative
// integer, a fraction, an exponent, another type).
std::optional<std::uint64_t> unsigned_of(const nlohmann::json& value);

// Any JSON number as whole seconds, truncated toward zero: 0 for a negative number, not a
// number or anything else, the largest value for one too large.
std::uint64_t seconds_of(const nlohmann::json& value);

}  // namespace vantorel::lenient_json
