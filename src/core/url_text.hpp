#pragma once
// The first reading of an address as written, shared by every reader of addresses: the blanks
// browsers drop and the scheme in front. Pure; any thread.

#include <optional>
#include <string>
#include <string_view>

#include "core/ascii.hpp"

namespace vantorel {

// `text` without its leading and trailing C0 controls and spaces, and without any tab or line
// break inside, as browsers read the addresses written into pages.
inline std::string strip_url_blanks(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) {
        text.remove_prefix(1);
    }
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) {
        text.remove_suffix(1);
    }
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
    }
    return out;
}

// The scheme `text` starts with, as written and without the ":" (a letter, then letters,
// digits, "+", "-" or "."); none when the text does not start with one.
constexpr std::optional<std::string_view> url_scheme(std::string_view text) {
    if (text.empty() || !is_ascii_alpha(text.front())) return std::nullopt;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ':') return text.substr(0, i);
        if (!is_ascii_alpha(c) && !is_ascii_digit(c) && c != '+' && c != '-' && c != '.') {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace vantorel
