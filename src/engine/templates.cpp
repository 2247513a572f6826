/*
 * Fills status templates. A brace group holds alternatives split by '|', each either a fill-in
 * name or literal text, and the first that yields non-blank text replaces the whole group.
 * fill_template scans for groups and keeps any group with no known fill-in name as written. It
 * then hands the result to tidy_separators, which collapses white space, merges repeated
 * separators and strips separators left dangling at either end by fill-ins that came out empty.
 */
#include "engine/templates.hpp"

#include "core/unicode.hpp"
#include "core/utf8.hpp"

namespace vantorel {

namespace {

// U+00B7 is two bytes in UTF-8, so the code below uses middle_dot.size() for its length rather
// than 1.
constexpr std::string_view middle_dot = "\u00b7";

// The value of the first fill-in called `name`, or null. The lists are a handful of entries,
// so a linear search beats any index.
const std::string* find_value(std::span<const FillIn> fill_ins, std::string_view name) {
    for (const FillIn& fill_in : fill_ins) {
        if (fill_in.name == name) return &fill_in.value;
    }
    return nullptr;
}

bool group_has_fill_in_name(std::string_view content) {
    std::size_t begin = 0;
    while (true) {
        const std::size_t bar = content.find('|', begin);
        // When no bar is left, bar is npos and substr simply takes the rest of the content.
        const std::string_view alternative = content.substr(begin, bar - begin);
        if (is_fill_in_name(trim_view(alternative))) return true;
        if (bar == std::string_view::npos) return false;
        begin = bar + 1;
    }
}

// Writes the first alternative that yields something; nothing when none does.
void write_group(std::string& out, std::string_view content, std::span<const FillIn> fill_ins) {
    std::size_t begin = 0;
    while (true) {
        const std::size_t bar = content.find('|', begin);
        const std::string_view alternative = content.substr(begin, bar - begin);
        const std::string_view trimmed = trim_view(alternative);
        // A name with no value or a blank value falls through to the next alternative. Example:
        // "{artist|Unknown}" with no artist writes "Unknown".
        if (is_fill_in_name(trimmed)) {
            const std::string* value = find_value(fill_ins, trimmed);
            if (value != nullptr && !is_blank(*value)) {
                out += *value;
                return;
            }
        } else if (!trimmed.empty()) {
            out += alternative;
            return;
        }
        if (bar == std::string_view::npos) return;
        begin = bar + 1;
    }
}

// Byte length of the separator ("·", "-" or "|") that starts at text[pos], or 0.
std::size_t separator_at(std::string_view text, std::size_t pos) {
    // Precondition: pos < text.size(); the only caller passes positions inside the text.
    if (text[pos] == '-' || text[pos] == '|') return 1;
    if (text.substr(pos, middle_dot.size()) == middle_dot) return middle_dot.size();
    return 0;
}

bool is_end_mark(char c) { return c == ' ' || c == '-' || c == '|' || c == ',' || c == ':'; }

}  // namespace

bool is_fill_in_name(std::string_view text) {
    // Switching on length first rejects most texts after one size check; names must match exactly,
    // case included.
    switch (text.size()) {
        case 2:
            return text == "lp";
        case 3:
            return text == "app" || text == "kda";
        case 4:
            return text == "site" || text == "link" || text == "icon" || text == "line" ||
                   text == "year" || text == "rank" || text == "last";
        case 5:
            return text == "title" || text == "image" || text == "album" || text == "queue" ||
                   text == "party";
        case 6:
            return text == "window" || text == "poster" || text == "artist" || text == "source" ||
                   text == "region";
        case 8:
            return text == "champion";
        default:
            return false;
    }
}

std::string fill_template(std::string_view template_text, std::span<const FillIn> fill_ins) {
    std::string out;
    out.reserve(template_text.size());
    std::size_t pos = 0;
    while (pos < template_text.size()) {
        const std::size_t open = template_text.find('{', pos);
        if (open == std::string_view::npos) {
            out += template_text.substr(pos);
            break;
        }
        out += template_text.substr(pos, open - pos);
        // The first '}' after '{' closes the group, so groups do not nest; an unclosed '{' and
        // everything after it are copied unchanged.
        const std::size_t close = template_text.find('}', open + 1);
        if (close == std::string_view::npos) {
            out += template_text.substr(open);
            break;
        }
        const std::string_view content = template_text.substr(open + 1, close - open - 1);
        // A group naming no fill-in, such as "{foo}", is copied with its braces.
        if (group_has_fill_in_name(content)) {
            write_group(out, content, fill_ins);
        } else {
            out += template_text.substr(open, close - open + 1);
        }
        pos = close + 1;
    }
    // Example: "{artist} · {album}" with a blank album gives "Artist · ", which tidy_separators
    // turns into "Artist".
    return tidy_separators(out);
}

std::string tidy_separators(std::string_view text) {
    // Runs of white space become one space; none is left at either end.
    std::string words;
    words.reserve(text.size());
    bool pending_space = false;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const char32_t code_point = utf8::decode(text, pos);
        if (is_white_space(code_point)) {
            // Leading white space never sets the flag and trailing white space is never flushed,
            // so only inner runs become one space.
            pending_space = !words.empty();
            continue;
        }
        if (pending_space) {
            words += ' ';
            pending_space = false;
        }
        words += text.substr(start, pos - start);
    }

    // A chain of one separator with single spaces between ("· · ·") is what repeated
    // replacement of "· ·" by "·" ends with, so one left-to-right pass collapses each chain.
    std::string collapsed;
    collapsed.reserve(words.size());
    const std::string_view view = words;
    for (std::size_t pos = 0; pos < view.size();) {
        const std::size_t length = separator_at(view, pos);
        if (length == 0) {
            collapsed += view[pos++];
            continue;
        }
        const std::string_view separator = view.substr(pos, length);
        collapsed += separator;
        pos += length;
        // Only the same separator is absorbed: "a · · b" becomes "a · b", while "a - · b" stays as
        // it is.
        while (pos + 1 + length <= view.size() && view[pos] == ' ' &&
               view.substr(pos + 1, length) == separator) {
            pos += 1 + length;
        }
    }

    // Only plain spaces are left as white space, so the ends are trimmed byte-wise.
    std::string_view result = collapsed;
    // Strips any mix of end marks and middle dots from both ends, so ": · Song -" gives "Song" and
    // "Title," gives "Title".
    while (!result.empty()) {
        if (is_end_mark(result.front())) {
            result.remove_prefix(1);
        } else if (result.starts_with(middle_dot)) {
            result.remove_prefix(middle_dot.size());
        } else {
            break;
        }
    }
    while (!result.empty()) {
        if (is_end_mark(result.back())) {
            result.remove_suffix(1);
        } else if (result.ends_with(middle_dot)) {
            result.remove_suffix(middle_dot.size());
        } else {
            break;
        }
    }
    return std::string(result);
}

}  // namespace vantorel
