#include "core/unicode.hpp"

#include <algorithm>
#include <span>

#include "core/unicode_tables.hpp"
#include "core/utf8.hpp"

namespace vantorel {

namespace {

namespace tables = unicode_tables;

bool in_ranges(std::span<const tables::Range> ranges, char32_t code_point) {
    // The last range that starts at or before the code point is the only one that can hold it.
    const auto after = std::upper_bound(
        ranges.begin(), ranges.end(), code_point,
        [](char32_t value, const tables::Range& range) { return value < range.first; });
    return after != ranges.begin() && code_point <= std::prev(after)->last;
}

// Appends the full case mapping of one code point as the tables give it.
void append_mapped(std::string& out, char32_t code_point, std::span<const tables::CaseRange> ranges,
                   std::span<const tables::CaseExpansion> expansions) {
    const auto expansion = std::lower_bound(expansions.begin(), expansions.end(), code_point,
                                            [](const tables::CaseExpansion& entry, char32_t value) {
                                                return entry.code_point < value;
                                            });
    if (expansion != expansions.end() && expansion->code_point == code_point) {
        for (char32_t mapped : expansion->mapping) {
            if (mapped != 0) utf8::append(out, mapped);
        }
        return;
    }
    const auto after = std::upper_bound(
        ranges.begin(), ranges.end(), code_point,
        [](char32_t value, const tables::CaseRange& range) { return value < range.first; });
    if (after != ranges.begin()) {
        const auto& range = *std::prev(after);
        if (code_point <= range.last && (code_point - range.first) % range.stride == 0) {
            utf8::append(
                out, static_cast<char32_t>(static_cast<std::int64_t>(code_point) + range.delta));
            return;
        }
    }
    utf8::append(out, code_point);
}

constexpr char32_t capital_sigma = 0x03A3;
constexpr char32_t final_small_sigma = 0x03C2;

// Whether the first character at or after `pos` that is not case-ignorable is cased.
bool followed_by_cased(std::string_view text, std::size_t pos) {
    while (pos < text.size()) {
        const char32_t code_point = utf8::decode(text, pos);
        if (!is_case_ignorable(code_point)) return is_cased(code_point);
    }
    return false;
}

// Decodes the code point at `pos` and moves past it; `well_formed` tells whether the bytes
// consumed were a valid sequence (an ill-formed one decodes as U+FFFD).
char32_t next_code_point(std::string_view text, std::size_t& pos, bool& well_formed) {
    const std::size_t start = pos;
    const char32_t code_point = utf8::decode(text, pos);
    well_formed = code_point != utf8::replacement_character ||
                  text.substr(start, pos - start) == "\xEF\xBF\xBD";
    return code_point;
}

}  // namespace

bool is_alphabetic(char32_t code_point) {
    if (code_point < 0x80) {
        return (code_point >= 'a' && code_point <= 'z') || (code_point >= 'A' && code_point <= 'Z');
    }
    return in_ranges(tables::alphabetic(), code_point);
}

bool is_white_space(char32_t code_point) { return in_ranges(tables::white_space(), code_point); }

bool is_cased(char32_t code_point) {
    if (code_point < 0x80) {
        return (code_point >= 'a' && code_point <= 'z') || (code_point >= 'A' && code_point <= 'Z');
    }
    return in_ranges(tables::cased(), code_point);
}

bool is_case_ignorable(char32_t code_point) {
    if (code_point < 0x80) {
        // Apostrophe, full stop, colon, circumflex and grave accent: word-internal marks.
        return code_point == '\'' || code_point == '.' || code_point == ':' || code_point == '^' ||
               code_point == '`';
    }
    return in_ranges(tables::case_ignorable(), code_point);
}

std::string to_lower(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Final sigma looks back to the last character that is not case-ignorable; tracking it
    // while walking forward saves decoding backwards.
    bool preceded_by_cased = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (byte < 0x80) {
            out.push_back(byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte + ('a' - 'A'))
                                                     : static_cast<char>(byte));
            ++pos;
            if (!is_case_ignorable(byte)) preceded_by_cased = is_cased(byte);
            continue;
        }
        const std::size_t start = pos;
        bool well_formed = true;
        const char32_t code_point = next_code_point(text, pos, well_formed);
        if (!well_formed) {
            out.append(text.substr(start, pos - start));
        } else if (code_point == capital_sigma && preceded_by_cased &&
                   !followed_by_cased(text, pos)) {
            utf8::append(out, final_small_sigma);
        } else {
            append_mapped(out, code_point, tables::lower_ranges(), tables::lower_expansions());
        }
        if (!is_case_ignorable(code_point)) preceded_by_cased = is_cased(code_point);
    }
    return out;
}

std::string to_upper_first(std::string_view text) {
    if (text.empty()) return {};
    std::size_t pos = 0;
    bool well_formed = true;
    const char32_t code_point = next_code_point(text, pos, well_formed);
    if (!well_formed) return std::string(text);
    std::string out;
    out.reserve(text.size() + 4);
    append_mapped(out, code_point, tables::upper_ranges(), tables::upper_expansions());
    out.append(text.substr(pos));
    return out;
}

std::string_view trim_view(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool found = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const char32_t code_point = utf8::decode(text, pos);
        // An ill-formed sequence decodes as U+FFFD, which is not white space: it is kept.
        if (!is_white_space(code_point)) {
            if (!found) begin = start;
            found = true;
            end = pos;
        }
    }
    return found ? text.substr(begin, end - begin) : std::string_view{};
}

std::string trim(std::string_view text) { return std::string(trim_view(text)); }

bool is_blank(std::string_view text) { return trim_view(text).empty(); }

}  // namespace vantorel
