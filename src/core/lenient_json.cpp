/*
 * Reads values out of parsed JSON without throwing. Each function checks the JSON type first and
 * returns a default (null, empty text, none or 0) when it does not match, so callers can chain
 * member look-ups on an answer of any shape.
 */
#include "core/lenient_json.hpp"

#include <cmath>
#include <limits>

namespace vantorel::lenient_json {

namespace {

// A single static null lets member hand back a reference that stays valid whatever it was called
// on.
const nlohmann::json& null_value() {
    static const nlohmann::json null;
    return null;
}

}  // namespace

const nlohmann::json& member(const nlohmann::json& value, std::string_view key) {
    if (!value.is_object()) return null_value();
    const auto found = value.find(key);
    return found == value.end() ? null_value() : *found;
}

std::string text_of(const nlohmann::json& value) {
    return value.is_string() ? value.get<std::string>() : std::string();
}

std::optional<std::uint64_t> unsigned_of(const nlohmann::json& value) {
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    }
    return std::nullopt;
}

std::optional<std::int64_t> integer_of(const nlohmann::json& value) {
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        // An unsigned number such as 9223372036854775808 is above 2^63 - 1 and gives none instead
        // of wrapping to a negative value.
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    return std::nullopt;
}

std::uint64_t seconds_of(const nlohmann::json& value) {
    if (!value.is_number()) return 0;
    const double number = value.get<double>();
    if (std::isnan(number) || number <= 0) return 0;
    // 2^64 as a double; anything at or above it does not fit.
    constexpr double limit = 18446744073709551616.0;
    // Every double below this limit fits in 64 bits, so the cast below cannot overflow; 90.9, for
    // example, becomes 90.
    if (number >= limit) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(number);
}

}  // namespace vantorel::lenient_json
