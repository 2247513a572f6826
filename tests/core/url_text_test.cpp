/*
 * Checks two URL text helpers. `url_scheme` returns the scheme as written when the text starts
 * with a letter followed by letters, digits, plus, minus or dot up to the first colon, and no
 * value otherwise. `strip_url_blanks` removes controls and spaces from both ends and every tab,
 * line feed and carriage return inside, keeping inner spaces.
 */
#include "core/url_text.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace vantorel {
namespace {

TEST(UrlScheme, IsALetterThenSchemeCharactersUpToTheFirstColon) {
    struct Case {
        const char* name;
        std::string_view text;
        std::optional<std::string_view> expected;
    };
    const Case cases[] = {
        {"as written", "HTTPS://example.com", "HTTPS"},
        {"digits, plus, minus and dot", "svn+ssh.1-x:rest", "svn+ssh.1-x"},
        {"no authority needed", "mailto:a@example.com", "mailto"},
        {"a path is no scheme", "/a:b", std::nullopt},
        {"a digit cannot lead", "1http://x", std::nullopt},
        {"a space ends it", "ht tp://x", std::nullopt},
        {"no colon", "example.com", std::nullopt},
        {"empty before the colon", ":x", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(url_scheme(c.text), c.expected);
    }
}

TEST(StripUrlBlanks, DropsOuterControlsAndSpacesAndEveryTabAndLineBreak) {
    // The newline and carriage return are removed even mid-word, while the space between b and c
    // stays.
    EXPECT_EQ(strip_url_blanks(" \x01\thttps://exa\nmple.com/a\rb c\t\x1f "),
              "https://example.com/ab c");
    EXPECT_EQ(strip_url_blanks("\x7f"), "\x7f");  // DEL is no blank
    EXPECT_EQ(strip_url_blanks(" \t\n "), "");
}

}  // namespace
}  // namespace vantorel
