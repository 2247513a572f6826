#pragma once
// UTF-8 helpers. Every text in the program is UTF-8 in a std::string; these walk it by
// code point. Invalid input never throws: a bad sequence decodes as U+FFFD.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace vantorel::utf8 {

inline constexpr char32_t replacement_character = 0xFFFD;

// True when `text` is well-formed UTF-8 (no overlongs, surrogates or values above U+10FFFF).
bool is_valid(std::string_view text);

// Decodes the code point that starts at `text[pos]` and moves `pos` behind it. An ill-formed
// sequence gives U+FFFD and moves past its maximal valid prefix (at least one byte).
// Precondition: pos < text.size().
char32_t decode(std::string_view text, std::size_t& pos);

// Appends the UTF-8 form of `code_point` (U+FFFD for surrogates and values above U+10FFFF).
void append(std::string& out, char32_t code_point);
std::string encode(char32_t code_point);

// Number of code points (ill-formed sequences count as one U+FFFD each).
std::size_t length(std::string_view text);

// The first `count` code points of `text`, or all of it when it is shorter.
std::string_view prefix(std::string_view text, std::size_t count);

// `text` with every ill-formed sequence replaced by U+FFFD.
std::string sanitize(std::string_view text);

std::u32string to_utf32(std::string_view text);
std::string from_utf32(std::u32string_view text);

// A path as UTF-8 text, on every system: its native form is UTF-16 on Windows, where string()
// would go through the ANSI code page.
std::string from_path(const std::filesystem::path& path);

}  // namespace vantorel::utf8
