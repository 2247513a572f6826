/*
 * Turns a value found in settings input into the wording that error messages quote. Each scalar
 * kind has its own describe_ function, and describe_json_value picks one by the parsed value's
 * type, naming arrays, objects and byte arrays only by their shape. Floats are rebuilt by hand
 * from std::to_chars output so that no exponent ever appears.
 */
#include "settings/reader_messages.hpp"

#include <charconv>
#include <cmath>
#include <string>

namespace vantorel::settings_detail {

std::string describe_float(double number) {
    std::string text;
    if (std::isnan(number)) {
        text = "NaN";
    } else if (std::isinf(number)) {
        text = number < 0 ? "-inf" : "inf";
    } else {
        // The shortest digits that read back as the same number, then written out without an
        // exponent: 1.8446744073709552e+19 becomes 18446744073709552000.
        char buffer[64];
        // With no precision given, to_chars writes the shortest digits that read back exactly, and
        // scientific form guarantees one digit before the point and an 'e' for every finite value.
        const auto result = std::to_chars(std::begin(buffer), std::end(buffer), number,
                                          std::chars_format::scientific);
        const std::string_view scientific(buffer, static_cast<std::size_t>(result.ptr - buffer));
        const std::size_t e = scientific.find('e');
        std::string_view mantissa = scientific.substr(0, e);
        // std::stoi accepts the explicit sign that to_chars writes, so "+19" gives 19 and "-03"
        // gives -3.
        const int exponent = std::stoi(std::string(scientific.substr(e + 1)));
        // The sign is moved into the output first so that `digits` holds only digit characters;
        // -0.0 becomes "-0e+00", and then "-0.0".
        if (mantissa.front() == '-') {
            text += '-';
            mantissa.remove_prefix(1);
        }
        std::string digits;
        for (const char c : mantissa) {
            if (c != '.') digits += c;
        }
        // The mantissa holds one digit before its point: the value is 0.digits * 10^(exponent+1).
        const int integer_digits = exponent + 1;
        // A value below one, for example 0.00125 = "1.25e-03": digits "125", integer_digits -2,
        // giving "0." + "00" + "125" = "0.00125".
        if (integer_digits <= 0) {
            text += "0.";
            text.append(static_cast<std::size_t>(-integer_digits), '0');
            text += digits;
        } else if (static_cast<std::size_t>(integer_digits) >= digits.size()) {
            text += digits;
            text.append(static_cast<std::size_t>(integer_digits) - digits.size(), '0');
            text += ".0";
        } else {
            text += digits.substr(0, static_cast<std::size_t>(integer_digits));
            text += '.';
            text += digits.substr(static_cast<std::size_t>(integer_digits));
        }
    }
    return "floating point `" + text + "`";
}

std::string describe_unsigned(std::uint64_t number) {
    return "integer `" + std::to_string(number) + "`";
}

std::string describe_signed(std::int64_t number) {
    return "integer `" + std::to_string(number) + "`";
}

std::string describe_string(std::string_view text) {
    std::string found = "string \"";
    found += text;
    found += '"';
    return found;
}

std::string describe_json_value(const nlohmann::json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::null:
        // A discarded value is worded exactly like null.
        case nlohmann::json::value_t::discarded:
            return "null";
        case nlohmann::json::value_t::boolean:
            return value.get<bool>() ? "boolean `true`" : "boolean `false`";
        case nlohmann::json::value_t::number_unsigned:
            return describe_unsigned(value.get<std::uint64_t>());
        case nlohmann::json::value_t::number_integer:
            return describe_signed(value.get<std::int64_t>());
        case nlohmann::json::value_t::number_float:
            return describe_float(value.get<double>());
        case nlohmann::json::value_t::string:
            return describe_string(value.get_ref<const std::string&>());
        case nlohmann::json::value_t::array:
            return "sequence";
        case nlohmann::json::value_t::object:
            return "map";
        case nlohmann::json::value_t::binary:
            return "byte array";
    }
    // Reached only for a type value that none of the cases above names; it keeps the function from
    // ending without a return.
    return "null";
}

}  // namespace vantorel::settings_detail
