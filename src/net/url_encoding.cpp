#include "net/url_encoding.hpp"

#include <cstdint>
#include <optional>

namespace vantorel {

namespace {

constexpr std::string_view hex_digits = "0123456789ABCDEF";

bool is_ascii_alnum(unsigned char byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
           (byte >= '0' && byte <= '9');
}

void append_escaped(std::string& out, unsigned char byte) {
    out.push_back('%');
    out.push_back(hex_digits[byte >> 4]);
    out.push_back(hex_digits[byte & 0x0F]);
}

std::optional<unsigned char> hex_value(char digit) {
    if (digit >= '0' && digit <= '9') return static_cast<unsigned char>(digit - '0');
    if (digit >= 'A' && digit <= 'F') return static_cast<unsigned char>(digit - 'A' + 10);
    if (digit >= 'a' && digit <= 'f') return static_cast<unsigned char>(digit - 'a' + 10);
    return std::nullopt;
}

std::string form_encode_component(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char character : text) {
        const auto byte = static_cast<unsigned char>(character);
        if (is_ascii_alnum(byte) || byte == '*' || byte == '-' || byte == '.' || byte == '_') {
            out.push_back(character);
        } else if (byte == ' ') {
            out.push_back('+');
        } else {
            append_escaped(out, byte);
        }
    }
    return out;
}

template <typename Encode>
std::string join_pairs(const std::vector<QueryPair>& pairs, Encode encode) {
    std::string out;
    for (const auto& [name, value] : pairs) {
        if (!out.empty()) out.push_back('&');
        out += encode(name);
        out.push_back('=');
        out += encode(value);
    }
    return out;
}

}  // namespace

std::string percent_encode(std::string_view component) {
    std::string out;
    out.reserve(component.size());
    for (const char character : component) {
        const auto byte = static_cast<unsigned char>(character);
        if (is_ascii_alnum(byte) || byte == '-' || byte == '.' || byte == '_' || byte == '~') {
            out.push_back(character);
        } else {
            append_escaped(out, byte);
        }
    }
    return out;
}

std::string percent_decode(std::string_view text, bool plus_as_space) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char character = text[i];
        if (character == '%' && i + 2 < text.size()) {
            const auto high = hex_value(text[i + 1]);
            const auto low = hex_value(text[i + 2]);
            if (high && low) {
                out.push_back(static_cast<char>((*high << 4) | *low));
                i += 2;
                continue;
            }
        }
        out.push_back(plus_as_space && character == '+' ? ' ' : character);
    }
    return out;
}

std::string form_urlencode(const std::vector<QueryPair>& pairs) {
    return join_pairs(pairs, form_encode_component);
}

std::vector<QueryPair> parse_form_urlencoded(std::string_view text) {
    std::vector<QueryPair> pairs;
    while (!text.empty()) {
        const auto end = text.find('&');
        const std::string_view piece = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (piece.empty()) continue;
        const auto equals = piece.find('=');
        const std::string_view name = piece.substr(0, equals);
        const std::string_view value =
            equals == std::string_view::npos ? std::string_view{} : piece.substr(equals + 1);
        pairs.emplace_back(percent_decode(name, true), percent_decode(value, true));
    }
    return pairs;
}

std::string build_query(const std::vector<QueryPair>& pairs) {
    return join_pairs(pairs, percent_encode);
}

std::string base64_encode(std::string_view bytes) {
    constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group =
            static_cast<std::uint32_t>((static_cast<unsigned char>(bytes[i]) << 16) |
                                       (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                                       static_cast<unsigned char>(bytes[i + 2]));
        out.push_back(alphabet[(group >> 18) & 0x3F]);
        out.push_back(alphabet[(group >> 12) & 0x3F]);
        out.push_back(alphabet[(group >> 6) & 0x3F]);
        out.push_back(alphabet[group & 0x3F]);
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]))
                              << 16;
        if (rest == 2)
            group |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        out.push_back(alphabet[(group >> 18) & 0x3F]);
        out.push_back(alphabet[(group >> 12) & 0x3F]);
        out.push_back(rest == 2 ? alphabet[(group >> 6) & 0x3F] : '=');
        out.push_back('=');
    }
    return out;
}

}  // namespace vantorel
