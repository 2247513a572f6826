#pragma once
// Unicode text helpers over UTF-8: character properties, case mapping and trimming, with the
// Unicode data compiled in (no ICU at run time). Pure functions, safe from any thread.
// Ill-formed UTF-8 never throws: its bytes are passed through unchanged and count as a
// character that is neither a letter nor white space.

#include <string>
#include <string_view>

namespace vantorel {

// The Unicode Alphabetic property (letters of every script, also letter-like marks).
bool is_alphabetic(char32_t code_point);
// The Unicode White_Space property (space, tab, line breaks, no-break and other spaces).
bool is_white_space(char32_t code_point);
// The Cased and Case_Ignorable properties, which decide where a capital sigma ends a word.
bool is_cased(char32_t code_point);
bool is_case_ignorable(char32_t code_point);

// Full Unicode lower-case mapping: one character may become several ("İ" gives "i̇"), and a
// capital sigma that ends a word becomes the final small sigma "ς".
std::string to_lower(std::string_view text);

// The first character replaced by its full upper-case mapping ("ß" gives "SS"), the rest as
// it is.
std::string to_upper_first(std::string_view text);

// `text` without the White_Space characters at both ends. trim_view returns a view into
// `text`, valid only as long as `text` is.
std::string trim(std::string_view text);
std::string_view trim_view(std::string_view text);

// True when `text` is empty or holds only White_Space characters.
bool is_blank(std::string_view text);

}  // namespace vantorel
