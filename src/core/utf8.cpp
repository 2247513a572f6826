/*
 * Walks UTF-8 text one code point at a time through decode_sequence, which checks each sequence
 * against the well-formed byte ranges and reports how far a bad one got. decode turns a failure
 * into U+FFFD and skips that valid start, so length, prefix, sanitize and to_utf32 all count and
 * repair ill-formed input the same way. append goes the other way and is shared by encode,
 * sanitize and from_utf32.
 */
#include "core/utf8.hpp"

namespace vantorel::utf8 {

namespace {

// Decodes one sequence; returns its length in bytes, or 0 when it is ill-formed, with
// `valid_prefix` set to how many bytes form the longest valid start of a sequence.
std::size_t decode_sequence(std::string_view text, std::size_t pos, char32_t& code_point,
                            std::size_t& valid_prefix) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    valid_prefix = 1;
    if (lead < 0x80) {
        code_point = lead;
        return 1;
    }
    // Continuation bytes default to 80..BF. The lead bytes below narrow only the first one, which
    // shuts out overlong forms (E0, F0), surrogates (ED) and values above U+10FFFF (F4); C0, C1,
    // F5..FF and a stray continuation byte fall through to the ill-formed case.
    std::size_t size = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        size = 2;
        code_point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        size = 3;
        code_point = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        size = 4;
        code_point = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // Each continuation byte adds six bits. Example: E2 82 AC starts from 0x2, becomes 0x82, then
    // 0x20AC. For E2 82 41 the third byte fails with valid_prefix 2, so decode skips two bytes and
    // then reads the 41 as "A".
    for (std::size_t i = 1; i < size; ++i) {
        // A sequence cut off by the end of the text is ill-formed, with the bytes it had as its
        // valid prefix.
        if (pos + i >= text.size()) return 0;
        const auto byte = static_cast<unsigned char>(text[pos + i]);
        const unsigned char min = i == 1 ? low : 0x80;
        const unsigned char max = i == 1 ? high : 0xBF;
        if (byte < min || byte > max) return 0;
        code_point = (code_point << 6) | (byte & 0x3F);
        valid_prefix = i + 1;
    }
    return size;
}

}  // namespace

bool is_valid(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            ++pos;
            continue;
        }
        char32_t code_point = 0;
        std::size_t prefix = 0;
        const std::size_t size = decode_sequence(text, pos, code_point, prefix);
        if (size == 0) return false;
        pos += size;
    }
    return true;
}

char32_t decode(std::string_view text, std::size_t& pos) {
    char32_t code_point = 0;
    std::size_t prefix = 0;
    const std::size_t size = decode_sequence(text, pos, code_point, prefix);
    if (size == 0) {
        // prefix is at least 1, so every caller's loop always moves on.
        pos += prefix;
        return replacement_character;
    }
    pos += size;
    return code_point;
}

void append(std::string& out, char32_t code_point) {
    if ((code_point >= 0xD800 && code_point <= 0xDFFF) || code_point > 0x10FFFF) {
        code_point = replacement_character;
    }
    // Example: U+00E9 is below 0x800, so it becomes C3 A9 (0xC0 | 3, then 0x80 | 0x29).
    if (code_point < 0x80) {
        out.push_back(static_cast<char>(code_point));
    } else if (code_point < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else if (code_point < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    }
}

std::string encode(char32_t code_point) {
    std::string out;
    append(out, code_point);
    return out;
}

std::size_t length(std::string_view text) {
    std::size_t count = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        decode(text, pos);
        ++count;
    }
    return count;
}

std::string_view prefix(std::string_view text, std::size_t count) {
    std::size_t pos = 0;
    for (std::size_t taken = 0; taken < count && pos < text.size(); ++taken) decode(text, pos);
    return text.substr(0, pos);
}

std::string sanitize(std::string_view text) {
    // Well-formed text is copied as it is; otherwise each bad sequence is written as U+FFFD, three
    // bytes for what may be a single byte, so the result can be longer than the input.
    if (is_valid(text)) return std::string(text);
    std::string out;
    out.reserve(text.size() + 8);
    std::size_t pos = 0;
    while (pos < text.size()) append(out, decode(text, pos));
    return out;
}

std::u32string to_utf32(std::string_view text) {
    std::u32string out;
    // Each code point takes at least one byte, so the byte count bounds the result's size.
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) out.push_back(decode(text, pos));
    return out;
}

std::string from_utf32(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t code_point : text) append(out, code_point);
    return out;
}

std::string from_path(const std::filesystem::path& path) {
    // u8string gives the UTF-8 form on every system; its char8_t bytes are copied into a plain
    // string unchanged.
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace vantorel::utf8
