#pragma once
// Wording shared by the two settings readers and the page's argument readers, so every "invalid
// type" message names what it found the same way.

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vantorel::settings_detail {

// "floating point `60.0`": the shortest decimal form that reads back as the same number,
// without exponent, and with ".0" when it would otherwise show no decimal point.
std::string describe_float(double number);
std::string describe_unsigned(std::uint64_t number);  // "integer `7`"
std::string describe_signed(std::int64_t number);     // "integer `-7`"
std::string describe_string(std::string_view text);   // "string \"x\""
// Any parsed value: null, boolean `true`, integer `7`, floating point `60.0`, string "x",
// sequence, map.
std::string describe_json_value(const nlohmann::json& value);

inline std::string invalid_type(std::string_view found, std::string_view expected) {
    return "invalid type: " + std::string(found) + ", expected " + std::string(expected);
}

inline std::string invalid_value(std::string_view found, std::string_view expected) {
    return "invalid value: " + std::string(found) + ", expected " + std::string(expected);
}

}  // namespace vantorel::settings_detail
