/*
 * Checks the utf8 helpers with table-driven cases. Each ill-formed input is tested for validity,
 * sanitised text and code-point length together. Every scalar value is round-tripped through
 * UTF-32, and prefix and encode are checked at their edges.
 */
#include "core/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vantorel {
namespace {

// One row holds the expected results of is_valid, sanitize and length for the same input, so a row
// shows how an ill-formed sequence is counted.
struct DecodeCase {
    const char* name;
    std::string input;
    bool valid;
    std::string sanitized;
    std::size_t length;
};

TEST(Utf8, ValidatesAndSanitizesIllFormedSequences) {
    const std::string fffd = "\xEF\xBF\xBD";
    // Each lone bad byte becomes its own replacement: the two-byte overlong row gives two, and the
    // four-byte row above U+10FFFF gives four. A sequence cut short gives one, so "x" plus a
    // truncated three-byte start has length 2.
    const DecodeCase cases[] = {
        {"ascii", "abc", true, "abc", 3},
        {"two bytes", "\xC3\xA9", true, "\xC3\xA9", 1},
        {"four bytes", "\xF0\x9F\x98\x80", true, "\xF0\x9F\x98\x80", 1},
        {"lone continuation", "a\x80z", false, "a" + fffd + "z", 3},
        {"overlong slash", "\xC0\xAF", false, fffd + fffd, 2},
        {"surrogate", "\xED\xA0\x80", false, fffd + fffd + fffd, 3},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false, fffd + fffd + fffd + fffd, 4},
        {"truncated at end", "x\xE2\x82", false, "x" + fffd, 2},
        {"truncated before ascii", "\xE2\x82z", false, fffd + "z", 2},
        {"empty", "", true, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8::is_valid(c.input), c.valid);
        EXPECT_EQ(utf8::sanitize(c.input), c.sanitized);
        EXPECT_EQ(utf8::length(c.input), c.length);
    }
}

TEST(Utf8, RoundTripsEveryScalarValueThroughUtf32) {
    std::u32string all;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        // Surrogates are not scalar values, and encode turns them into the replacement character,
        // so keeping them would make the round trip unequal.
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        all.push_back(c);
    }
    const std::string encoded = utf8::from_utf32(all);
    EXPECT_TRUE(utf8::is_valid(encoded));
    EXPECT_EQ(utf8::to_utf32(encoded), all);
}

TEST(Utf8, PrefixCountsCodePointsNotBytes) {
    EXPECT_EQ(utf8::prefix("žaba", 2), "ža");
    EXPECT_EQ(utf8::prefix("ab", 5), "ab");
    EXPECT_EQ(utf8::prefix("\xF0\x9F\x98\x80x", 1), "\xF0\x9F\x98\x80");
}

TEST(Utf8, EncodesSurrogatesAsReplacementCharacter) {
    EXPECT_EQ(utf8::encode(0xD800), "\xEF\xBF\xBD");
    EXPECT_EQ(utf8::encode(0x110000), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace vantorel
