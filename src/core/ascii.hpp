#pragma once
// Letter case in ASCII alone, for the texts whose letters compare that way: schemes, header and
// host names, Windows file names, tags of a page read as plain text. Only 'A' to 'Z' change, so a
// UTF-8 text keeps its length and every offset into it. Pure; any thread.

#include <algorithm>
#include <string>
#include <string_view>

namespace vantorel {

constexpr char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

constexpr bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

constexpr bool is_ascii_hex(char c) {
    return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Whether every byte is an ASCII digit; true for "".
constexpr bool is_ascii_digits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), is_ascii_digit);
}

inline std::string to_lower_ascii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = ascii_lower(c);
    return lower;
}

constexpr bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return ascii_lower(x) == ascii_lower(y);
           });
}

}  // namespace vantorel
