#pragma once
// Wording shared by the two settings readers. Internal to the settings module.

#include <cstdint>
#include <string>
#include <string_view>

namespace vantorel::settings_detail {

// "floating point `60.0`": the shortest decimal form that reads back as the same number,
// without exponent, and with ".0" when it would otherwise show no decimal point.
std::string describe_float(double number);
std::string describe_unsigned(std::uint64_t number);  // "integer `7`"
std::string describe_signed(std::int64_t number);     // "integer `-7`"
std::string describe_string(std::string_view text);   // "string \"x\""

inline std::string invalid_type(std::string_view found, std::string_view expected) {
    return "invalid type: " + std::string(found) + ", expected " + std::string(expected);
}

inline std::string invalid_value(std::string_view found, std::string_view expected) {
    return "invalid value: " + std::string(found) + ", expected " + std::string(expected);
}

}  // namespace vantorel::settings_detail
