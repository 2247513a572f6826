// The compiled-in Unicode data and the helpers over it, checked against ICU on every code point
// so that a wrong or stale table is caught.

#include "core/unicode.hpp"

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/uversion.h>

#include <random>
#include <string>
#include <string_view>

#include "core/unicode_tables.hpp"
#include "core/utf8.hpp"

namespace vantorel {
namespace {

using CaseFunction = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*);

// ICU's full case mapping of a whole UTF-8 text in the root locale.
std::string icu_map(CaseFunction function, std::string_view text) {
    // ICU works on UTF-16, so code points above 0xFFFF become a lead and a trail surrogate.
    std::u16string source;
    for (char32_t c : utf8::to_utf32(text)) {
        if (c > 0xFFFF) {
            source.push_back(static_cast<char16_t>(U16_LEAD(c)));
            source.push_back(static_cast<char16_t>(U16_TRAIL(c)));
        } else {
            source.push_back(static_cast<char16_t>(c));
        }
    }
    // Full case mapping can make a text longer, so the buffer is three times the source plus
    // slack; a buffer too small would show up as a failed status in the check below.
    std::u16string result(source.size() * 3 + 8, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        function(result.data(), static_cast<int32_t>(result.size()), source.data(),
                 static_cast<int32_t>(source.size()), "", &status);
    EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    // ICU returns the mapped length, and the buffer is cut down to it.
    result.resize(static_cast<std::size_t>(length));
    std::string out;
    for (std::size_t i = 0; i < result.size();) {
        char32_t c = result[i++];
        // A lead surrogate joins with the unit after it; one at the very end is kept alone.
        if (U16_IS_LEAD(c) && i < result.size()) c = U16_GET_SUPPLEMENTARY(c, result[i++]);
        utf8::append(out, c);
    }
    return out;
}

// Surrogates are not scalar values and have no UTF-8 form, so the case-mapping test skips them.
bool is_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

TEST(UnicodeTables, AreFromTheUnicodeVersionOfIcu) {
    UVersionInfo version;
    u_getUnicodeVersion(version);
    char text[U_MAX_VERSION_STRING_LENGTH];
    u_versionToString(version, text);
    // The tables record the Unicode version they were built from; it must equal ICU's, or the
    // tests below would compare different data.
    EXPECT_STREQ(unicode_tables::unicode_version(), text)
        << "regenerate src/core/unicode_tables.cpp with tools/unicode_tables/generate.sh";
}

TEST(UnicodeTables, PropertiesAgreeWithIcuOnEveryCodePoint) {
    int mismatches = 0;
    // Stops after ten mismatches so a bad table reports a few code points, not thousands.
    for (char32_t c = 0; c <= 0x10FFFF && mismatches < 10; ++c) {
        const auto code_point = static_cast<UChar32>(c);
        const struct {
            const char* name;
            bool ours;
            bool icu;
        } checks[] = {
            {"Alphabetic", is_alphabetic(c),
             u_hasBinaryProperty(code_point, UCHAR_ALPHABETIC) != 0},
            {"White_Space", is_white_space(c),
             u_hasBinaryProperty(code_point, UCHAR_WHITE_SPACE) != 0},
            {"Cased", is_cased(c), u_hasBinaryProperty(code_point, UCHAR_CASED) != 0},
            {"Case_Ignorable", is_case_ignorable(c),
             u_hasBinaryProperty(code_point, UCHAR_CASE_IGNORABLE) != 0},
        };
        for (const auto& check : checks) {
            if (check.ours == check.icu) continue;
            ++mismatches;
            ADD_FAILURE() << check.name << " differs at U+" << std::hex << static_cast<unsigned>(c);
        }
    }
}

TEST(UnicodeTables, CaseMappingsAgreeWithIcuOnEveryCodePoint) {
    int mismatches = 0;
    for (char32_t c = 0; c <= 0x10FFFF && mismatches < 10; ++c) {
        if (is_surrogate(c)) continue;
        const std::string alone = utf8::encode(c);
        const std::string lower = to_lower(alone);
        const std::string icu_lower = icu_map(u_strToLower, alone);
        // The rest of the text is left as it is, whatever its case.
        const std::string upper = to_upper_first(alone + "aB");
        const std::string icu_upper = icu_map(u_strToUpper, alone) + "aB";
        if (lower != icu_lower || upper != icu_upper) {
            ++mismatches;
            ADD_FAILURE() << "case mapping differs at U+" << std::hex << static_cast<unsigned>(c);
        }
    }
}

struct CaseExample {
    std::string text;
    std::string expected;
};

TEST(ToLower, MapsWholeTextsIncludingFinalSigma) {
    // Final sigma: Σ lowers to ς only when a cased letter comes before it and none after, skipping
    // case-ignorable characters such as the apostrophe or U+0301; "AΣ'B" gives σ because B
    // follows, "A'Σ" gives ς, and a digit is neither cased nor ignorable. İ lowers to i plus a
    // combining dot, so the text grows.
    const CaseExample cases[] = {
        {"Code.EXE", "code.exe"},
        {"DISCORD", "discord"},
        {"ČAŠA ĐAK", "čaša đak"},
        {"İstanbul", "i̇stanbul"},
        {"ΟΔΟΣ", "οδος"},
        {"ΣΑΣ ΣΑΣ.", "σας σας."},
        {"Σ", "σ"},
        {"AΣB", "aσb"},
        {"AΣ'B", "aσ'b"},
        {"A'Σ", "a'ς"},
        {"1Σ", "1σ"},
        {"AΣ1", "aς1"},
        {"ΑΣ\u0301", "ας\u0301"},
        {"ПРИВЕТ Мир", "привет мир"},
        {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},
        {"", ""},
        // Ill-formed bytes are kept as they are, and are neither cased nor ignorable.
        {"A\xFF"
         "B",
         "a\xFF"
         "b"},
        {"AΣ\xFF", "aς\xFF"},
        {"A\xFFΣ", "a\xFFσ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(to_lower(c.text), c.expected);
    }
}

TEST(ToLower, AgreesWithIcuOnMixedTexts) {
    // Sigma next to cased, uncased and case-ignorable characters in every arrangement.
    const char32_t pool[] = {U'Σ',   U'σ',   U'A',   U'a',   U'1',   U' ',   U'\'',  U'.',
                             U':',   0x0301, 0x0345, 0x0130, U'ß',   0x01C5, 0x1F88, 0x10400,
                             0x00AD, 0x2019, 0x02B0, U'Ω',   0x1D7C, U'İ'};
    // A fixed seed makes every run test the same 20000 texts, so a failure can be reproduced.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pool) - 1);
    std::uniform_int_distribution<int> length(0, 8);
    int mismatches = 0;
    for (int round = 0; round < 20000 && mismatches < 10; ++round) {
        std::string text;
        // Each text is zero to eight characters drawn from the pool.
        for (int i = length(random); i > 0; --i) utf8::append(text, pool[pick(random)]);
        const std::string expected = icu_map(u_strToLower, text);
        if (to_lower(text) != expected) {
            ++mismatches;
            ADD_FAILURE() << "to_lower differs from ICU for \"" << text << "\"";
        }
    }
}

TEST(ToUpperFirst, ReplacesOnlyTheFirstCharacter) {
    // The first character gets its full uppercase form, which may be several letters: ß gives SS,
    // ﬃ gives FFI, and ǆ gives the uppercase Ǆ rather than its titlecase form.
    const CaseExample cases[] = {
        {"ßa", "SSa"},
        {"ǆungla", "Ǆungla"},
        {"ŉa", "ʼNa"},
        {"éclair é", "Éclair é"},
        {"đak", "Đak"},
        {"aBc", "ABc"},
        {"Already", "Already"},
        {"1st", "1st"},
        {"ﬃx", "FFIx"},
        {"", ""},
        {"\xFF"
         "abc",
         "\xFF"
         "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(to_upper_first(c.text), c.expected);
    }
}

TEST(Trim, RemovesUnicodeWhiteSpaceAtBothEnds) {
    // Only White_Space characters are trimmed: no-break, ideographic and line separator spaces go,
    // while zero-width space and the byte order mark are not white space and stay. Ill-formed or
    // cut-off bytes are kept, and is_blank is true exactly when trimming leaves nothing.
    const CaseExample cases[] = {
        {"  a b  ", "a b"},
        {"\t\n\v\f\r x \r\n", "x"},
        {"\u00A0\u3000\u2028x\u0085\u202F", "x"},
        {"\u200Bx\u200B", "\u200Bx\u200B"},
        {"\uFEFFx", "\uFEFFx"},
        {"   ", ""},
        {"\u00A0", ""},
        {"", ""},
        {" \xFF ", "\xFF"},
        {"a\xE2\x80", "a\xE2\x80"},
        {"x", "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(trim(c.text), c.expected);
        EXPECT_EQ(trim_view(c.text), c.expected);
        EXPECT_EQ(is_blank(c.text), c.expected.empty());
    }
}

}  // namespace
}  // namespace vantorel
