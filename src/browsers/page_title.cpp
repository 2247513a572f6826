#include "browsers/page_title.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

#include "core/ascii.hpp"
#include "core/unicode.hpp"
#include "core/utf8.hpp"

namespace vantorel {

namespace {

// The lower-cased title with, for every character of the title, where it starts in the title
// and where its lower-case form starts: lower-casing can change a character's byte length
// ("İ" becomes three bytes), and the cut has to remove exactly the part that matched.
struct LoweredTitle {
    std::string lower;
    std::vector<std::size_t> original_offsets;  // one per character, then the title's size
    std::vector<std::size_t> lower_offsets;     // likewise in `lower`
    bool offsets_valid = true;

    explicit LoweredTitle(std::string_view title) : lower(to_lower(title)) {
        std::size_t lower_size = 0;
        for (std::size_t pos = 0; pos < title.size();) {
            original_offsets.push_back(pos);
            lower_offsets.push_back(lower_size);
            const std::size_t start = pos;
            if (static_cast<unsigned char>(title[pos]) < 0x80) {
                ++pos;
                ++lower_size;
                continue;
            }
            utf8::decode(title, pos);
            lower_size += to_lower(title.substr(start, pos - start)).size();
        }
        original_offsets.push_back(title.size());
        lower_offsets.push_back(lower_size);
        // Lower-casing in context (the final sigma) keeps byte lengths, so the per-character
        // sum matches the whole; if it ever did not, no cut is safer than a wrong one.
        offsets_valid = lower_size == lower.size();
    }

    // The title offset of the character that starts at `lower_offset`, or none when that
    // offset falls inside the lower-case form of one character.
    std::optional<std::size_t> original_at(std::size_t lower_offset) const {
        if (!offsets_valid) return std::nullopt;
        const auto found =
            std::lower_bound(lower_offsets.begin(), lower_offsets.end(), lower_offset);
        if (found == lower_offsets.end() || *found != lower_offset) return std::nullopt;
        return original_offsets[static_cast<std::size_t>(found - lower_offsets.begin())];
    }
};

std::string cut_site(std::string_view title, std::string_view site) {
    const LoweredTitle lowered(title);
    const std::string lower_site = to_lower(site);
    for (const std::string_view separator : title_separators) {
        std::string ending(separator);
        ending += lower_site;
        if (lowered.lower.ends_with(ending)) {
            if (const auto cut = lowered.original_at(lowered.lower.size() - ending.size())) {
                return trim(title.substr(0, *cut));
            }
        }
        std::string beginning = lower_site;
        beginning += separator;
        if (lowered.lower.starts_with(beginning)) {
            if (const auto cut = lowered.original_at(beginning.size())) {
                return trim(title.substr(*cut));
            }
        }
    }
    return std::string(title);
}

// Removes every occurrence of `bit`, ASCII letters folded, including those a removal creates.
// Keeping the output as a stack and dropping the bit whenever the output ends with it gives the
// same text as removing the leftmost occurrence and searching again from the start, in one
// pass instead of one per occurrence.
std::string remove_all(std::string_view text, std::string_view bit) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        out += c;
        if (out.size() >= bit.size() &&
            equals_ignoring_ascii_case(std::string_view(out).substr(out.size() - bit.size()),
                                       bit)) {
            out.resize(out.size() - bit.size());
        }
    }
    return out;
}

std::string_view trim_separator_marks(std::string_view text) {
    while (!text.empty()) {
        std::size_t pos = 0;
        const char32_t first = utf8::decode(text, pos);
        if (!is_separator_char(first)) break;
        text.remove_prefix(pos);
    }
    while (!text.empty()) {
        std::size_t start = text.size() - 1;
        // Back up to the lead byte of the last character.
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        std::size_t pos = start;
        const char32_t last = utf8::decode(text, pos);
        if (pos != text.size() || !is_separator_char(last)) break;
        text.remove_suffix(text.size() - start);
    }
    return text;
}

}  // namespace

bool is_separator_char(char32_t code_point) {
    return code_point == U'-' || code_point == U'\u2014' || code_point == U'\u2013' ||
           code_point == U'|' || code_point == U'\u00b7';
}

std::string page_title(std::string_view title, std::string_view site, std::string_view strip) {
    std::string result = cut_site(title, site);

    std::size_t begin = 0;
    while (begin <= strip.size() && !result.empty()) {
        const std::size_t comma = std::min(strip.find(',', begin), strip.size());
        const std::string_view bit = strip.substr(begin, comma - begin);
        if (!is_blank(bit)) result = remove_all(result, bit);
        begin = comma + 1;
    }

    std::string tidy(trim_view(trim_separator_marks(trim_view(result))));
    if (tidy.empty() || equals_ignoring_ascii_case(tidy, site)) return {};
    return tidy;
}

}  // namespace vantorel
