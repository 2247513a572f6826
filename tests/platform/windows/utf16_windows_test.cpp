/*
 * Checks the conversions between UTF-16 Windows text and UTF-8, in both directions, with
 * table-driven cases. narrow turns each unpaired surrogate into one U+FFFD and keeps embedded nul
 * characters, because the length is carried rather than ended at the first nul. widen makes
 * surrogate pairs for characters above the basic plane and replaces invalid or cut-off UTF-8 with
 * U+FFFD.
 */
#include "platform/windows/utf16_windows.hpp"

#include <gtest/gtest.h>

namespace vantorel {
namespace {

// Each unpaired surrogate gets its own replacement: a high surrogate followed by a full pair gives
// one U+FFFD and then the character, and a reversed pair gives two U+FFFD.
TEST(Utf16, NarrowsWindowsTextAndReplacesUnpairedSurrogates) {
    struct Case {
        const char* name;
        std::wstring utf16;
        std::string utf8;
    };
    const Case cases[] = {
        {"ascii", L"Discord", "Discord"},
        {"latin and cyrillic", L"\u0160ta \u0436", "\u0160ta \u0436"},
        {"surrogate pair", L"\xD83C\xDFAE game", "\U0001F3AE game"},
        {"high surrogate at the end", L"a\xD83C", "a\uFFFD"},
        {"lone low surrogate",
         L"\xDFAE"
         L"b",
         "\uFFFD"
         "b"},
        {"high before a pair", L"\xD83C\xD83C\xDFAE", "\uFFFD\U0001F3AE"},
        {"pair in reverse order", L"\xDFAE\xD83C", "\uFFFD\uFFFD"},
        {"embedded nul kept", std::wstring(L"a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(narrow(c.utf16), c.utf8);
    }
}

TEST(Utf16, WidensUtf8IncludingCharactersOutsideTheBasicPlane) {
    struct Case {
        const char* name;
        std::string utf8;
        std::wstring utf16;
    };
    const Case cases[] = {
        {"ascii", "settings.json", L"settings.json"},
        {"cyrillic", "\u0402\u0443\u0440\u0430", L"\u0402\u0443\u0440\u0430"},
        {"astral", "x\U0001F3AE", L"x\xD83C\xDFAE"},
        {"highest code point", "\U0010FFFF", L"\xDBFF\xDFFF"},
        {"invalid byte",
         "a\xFF"
         "b",
         L"a\xFFFD"
         L"b"},
        {"cut sequence", "\xE2\x82", L"\xFFFD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(widen(c.utf8), c.utf16);
    }
}

}  // namespace
}  // namespace vantorel
