// Serbian Latin to Cyrillic, one pass from left to right.

#include <array>
#include <string>
#include <string_view>

#include "core/unicode.hpp"
#include "core/utf8.hpp"
#include "i18n/translate.hpp"

namespace vantorel {

namespace {

// Names and terms that stay in Latin script, together with any letters glued to them
// ("Discordu"). Matched case-sensitively wherever they begin, also inside a word.
constexpr std::string_view kept_words[] = {
    "Vantorel", "Discord", "League", "Trakt",     "Windows",  "Client ID",
    "Secret",   "Quit",    "ID",     "Microsoft", "WebView2",
};

struct Digraph {
    std::string_view latin;
    std::string_view cyrillic;
};

// Only these spellings are digraphs; mixed forms such as "lJ" are two letters.
constexpr Digraph digraphs[] = {
    {"Lj", "Љ"}, {"LJ", "Љ"}, {"lj", "љ"}, {"Nj", "Њ"}, {"NJ", "Њ"},
    {"nj", "њ"}, {"Dž", "Џ"}, {"DŽ", "Џ"}, {"dž", "џ"},
};

constexpr std::u32string_view latin_letters =
    U"ABVGDĐEŽZIJKLMNOPRSTĆUFHCČŠabvgdđežzijklmnoprstćufhcčš";
constexpr std::u32string_view cyrillic_letters =
    U"АБВГДЂЕЖЗИЈКЛМНОПРСТЋУФХЦЧШабвгдђежзијклмнопрстћуфхцчш";
static_assert(latin_letters.size() == cyrillic_letters.size());

// The Cyrillic counterpart of a Latin letter, or 0 when it has none (Q, W, X, Y, digits ...).
char32_t cyrillic_letter(char32_t latin) {
    const auto index = latin_letters.find(latin);
    return index == std::u32string_view::npos ? 0 : cyrillic_letters[index];
}

// The same for the ASCII letters, looked up by byte: most of every text is ASCII.
constexpr auto ascii_letters = [] {
    std::array<char32_t, 128> table{};
    for (std::size_t i = 0; i < latin_letters.size(); ++i) {
        if (latin_letters[i] < 0x80) table[latin_letters[i]] = cyrillic_letters[i];
    }
    return table;
}();

// Whether a kept word or a digraph can begin with this byte; every other byte skips both.
constexpr auto may_start_word_or_digraph = [] {
    std::array<bool, 256> table{};
    for (std::string_view word : kept_words) table[static_cast<unsigned char>(word[0])] = true;
    for (const Digraph& digraph : digraphs) {
        table[static_cast<unsigned char>(digraph.latin[0])] = true;
    }
    return table;
}();

}  // namespace

std::string to_cyrillic(std::string_view latin) {
    std::string out;
    out.reserve(latin.size() * 2);
    // A "{" starts a placeholder only when some "}" follows it; knowing where the last "}" is
    // answers that without searching ahead from every "{".
    const std::size_t last_close = latin.rfind('}');
    std::size_t pos = 0;
    while (pos < latin.size()) {
        const std::string_view rest = latin.substr(pos);
        if (latin[pos] == '{' && last_close != std::string_view::npos && last_close > pos) {
            const std::size_t close = latin.find('}', pos);
            out.append(latin.substr(pos, close + 1 - pos));
            pos = close + 1;
            continue;
        }
        const auto byte = static_cast<unsigned char>(latin[pos]);
        if (byte < 0x80 && !may_start_word_or_digraph[byte]) {
            if (ascii_letters[byte] != 0) {
                utf8::append(out, ascii_letters[byte]);
            } else {
                out.push_back(latin[pos]);
            }
            ++pos;
            continue;
        }
        bool kept = false;
        for (std::string_view word : kept_words) {
            if (!rest.starts_with(word)) continue;
            std::size_t end = pos + word.size();
            while (end < latin.size()) {
                std::size_t next = end;
                // An ill-formed sequence decodes as U+FFFD, which is no letter: the run ends.
                if (!is_alphabetic(utf8::decode(latin, next))) break;
                end = next;
            }
            out.append(latin.substr(pos, end - pos));
            pos = end;
            kept = true;
            break;
        }
        if (kept) continue;
        bool digraph_found = false;
        for (const Digraph& digraph : digraphs) {
            if (!rest.starts_with(digraph.latin)) continue;
            out.append(digraph.cyrillic);
            pos += digraph.latin.size();
            digraph_found = true;
            break;
        }
        if (digraph_found) continue;
        const std::size_t start = pos;
        const char32_t code_point = utf8::decode(latin, pos);
        const char32_t cyrillic = cyrillic_letter(code_point);
        if (cyrillic != 0) {
            utf8::append(out, cyrillic);
        } else {
            // Copy the bytes themselves, so that even ill-formed input comes out as it went in.
            out.append(latin.substr(start, pos - start));
        }
    }
    return out;
}

}  // namespace vantorel
