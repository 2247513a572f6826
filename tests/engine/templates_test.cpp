/*
 * Checks fill_template and tidy_separators against tables of cases, each pairing an input with its
 * exact expected output, run in loops that tag every failure with its case. The fill cases show
 * how the braces are read. A group is replaced by its first alternative that yields a non-blank
 * value or literal. A group with no recognised name, or one that never closes, stays as written.
 * The filled text is then tidied, so separators left beside empty values disappear. A second test
 * pins the exact set of recognised names.
 */
#include "engine/templates.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantorel {
namespace {

// `what` names the case in failure output. A name absent from fill_ins acts like one given an
// empty value, as "missing value" and "missing artist leaves no dot" show.
struct FillCase {
    const char* what;
    std::string template_text;
    std::vector<FillIn> fill_ins;
    std::string expected;
};

TEST(FillTemplate, FillsGroupsAlternativesAndLiteralsAsWritten) {
    // The "no nesting" cases show that a group ends at its first closing brace. "{artist|on
    // {source}}" is read as the group "artist|on {source" followed by a literal "}". So a set
    // artist gives "Band}", and with no artist the literal alternative plus that brace gives "on
    // {source}".
    const FillCase cases[] = {
        // Groups and the separators empty values leave behind.
        {"title and artist",
         "{title} \u00b7 {artist}",
         {{"title", "Song"}, {"artist", "Band"}},
         "Song \u00b7 Band"},
        {"missing artist leaves no dot",
         "{title} \u00b7 {artist}",
         {{"title", "Song"}, {"artist", ""}},
         "Song"},
        {"both empty", "{title} \u00b7 {artist}", {}, ""},
        {"empty middle of bars",
         "{champion} | {queue} | {rank}",
         {{"champion", "Ahri"}, {"queue", ""}, {"rank", "Gold II"}},
         "Ahri | Gold II"},
        {"dash without year", "{title} - {year}", {{"title", "Film"}}, "Film"},
        {"colon left at the end", "Score: {kda}", {{"kda", ""}}, "Score"},
        // Alternatives.
        {"blank value falls to literal", "{title|Untitled}", {{"title", "   "}}, "Untitled"},
        {"literal with spaces as written", "{artist| on the radio}", {}, "on the radio"},
        {"literal before name wins", "{details|title}", {{"title", "T"}}, "details"},
        {"empty first alternative", "{|title}", {{"title", "T"}}, "T"},
        {"name after bar", "{last|rank}", {{"rank", "Gold II"}}, "Gold II"},
        {"first name with value wins", "{last|rank}", {{"last", "L"}, {"rank", "R"}}, "L"},
        {"all alternatives empty drops group", "a {last|rank} b", {}, "a b"},
        {"blank literal yields nothing", "{title|   }", {}, ""},
        // What counts as a name.
        {"spaces around a name", "{ title }", {{"title", "Song"}}, "Song"},
        {"names are case-sensitive", "{Title}", {{"title", "Song"}}, "{Title}"},
        {"no name at all stays", "{hello} {title}", {{"title", "Song"}}, "{hello} Song"},
        {"empty braces stay", "{}", {}, "{}"},
        {"unknown caller name is no fill-in", "{details}", {{"details", "x"}}, "{details}"},
        {"missing value", "{rank}", {}, ""},
        {"first of two values counts", "{title}", {{"title", "A"}, {"title", "B"}}, "A"},
        // Braces that never close or nest.
        {"never closed", "{title", {{"title", "Song"}}, "{title"},
        {"text then unclosed", "x {title} {artist", {{"title", "Song"}}, "x Song {artist"},
        {"no nesting, artist set", "{artist|on {source}}", {{"artist", "Band"}}, "Band}"},
        {"no nesting, no artist", "{artist|on {source}}", {}, "on {source}"},
        {"brace inside content", "{title|{artist}}", {}, "{artist}"},
        // Values are inserted as stored and only the tidying cleans them.
        {"value spaces tidied", "{title}", {{"title", "  Two   Words "}}, "Two Words"},
        {"value with braces is not refilled",
         "{title}",
         {{"title", "{artist}"}, {"artist", "B"}},
         "{artist}"},
        {"multibyte text around groups",
         "\u0160ta {title} \u2014 ok",
         {{"title", "\u0436"}},
         "\u0160ta \u0436 \u2014 ok"},
        {"no groups at all", "Just chilling", {}, "Just chilling"},
        {"empty template", "", {}, ""},
    };
    // EXPECT_EQ rather than ASSERT_EQ lets every remaining case run after a failure, and
    // SCOPED_TRACE adds c.what to each failure.
    for (const FillCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(fill_template(c.template_text, c.fill_ins), c.expected);
    }
}

// The names are listed by length: two, three, four, five, six and eight letters, 21 in all. Each
// must both be recognised and fill its own group.
TEST(FillTemplate, RecognisesExactlyTheTwentyOneNames) {
    const char* names[] = {"lp",    "app",    "kda",    "site",   "link",   "icon",   "line",
                           "year",  "rank",   "last",   "title",  "image",  "album",  "queue",
                           "party", "window", "poster", "artist", "source", "region", "champion"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(is_fill_in_name(name));
        // The doubled braces build a one-element vector holding that name with the value "v", so
        // the group becomes "v".
        EXPECT_EQ(fill_template(std::string("{") + name + "}", {{FillIn{name, "v"}}}), "v");
    }
    // These near misses must all be rejected: the empty string, a prefix, a case change, plurals,
    // a name one letter short, and the "details" that the fill cases treat as a literal.
    for (const char* other : {"", "l", "LP", "apps", "titles", "champio", "details", "name", "url",
                              "state", "titlE", "champions"}) {
        SCOPED_TRACE(other);
        EXPECT_FALSE(is_fill_in_name(other));
    }
}

struct TidyCase {
    std::string text;
    std::string expected;
};

// White space of any kind is first collapsed to single spaces. Then a run of the same separator,
// each spaced apart, becomes one. So "a  -   -  b" becomes "a - - b" and then "a - b". Mixed or
// unspaced separators stay. Separators and punctuation are trimmed from both ends, so "-5 LP"
// gives "5 LP" and "Score:" gives "Score".
TEST(TidySeparators, CollapsesOnlyLikeSeparatorsAndTrimsEnds) {
    const TidyCase cases[] = {
        {"  Hello\n  world  ", "Hello world"},
        {"a\t\u00a0\u2003b", "a b"},  // no-break and em spaces are white space too
        {"a - - - b", "a - b"},
        {"a \u00b7 \u00b7 \u00b7 \u00b7 b", "a \u00b7 b"},
        {"a | | b", "a | b"},
        {"a \u00b7 - b", "a \u00b7 - b"},      // mixed neighbours stay
        {"a\u00b7\u00b7b", "a\u00b7\u00b7b"},  // doubled without a space stays
        {"a -- b", "a -- b"},
        {"a\u00b7b", "a\u00b7b"},
        {"-5 LP", "5 LP"},
        {"| Title |", "Title"},
        {"Score:", "Score"},
        {", : \u00b7 - | x | - \u00b7 : ,", "x"},
        {"\u00b7", ""},
        {"   ", ""},
        {"", ""},
        {"a  -   -  b", "a - b"},  // white space is collapsed before the separators
        {"a - -b", "a -b"},
        {"\u00b7 \u00b7 a", "a"},
        {"caf\u00e9 \u2013 bar", "caf\u00e9 \u2013 bar"},  // the en dash is no separator here
    };
    for (const TidyCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(tidy_separators(c.text), c.expected);
    }
}

// A byte that is not valid UTF-8 must pass through unchanged, and the text around it is kept
// rather than dropped.
TEST(TidySeparators, KeepsIllFormedBytesInsteadOfDroppingText) {
    const std::string text = "a \xff b";
    EXPECT_EQ(tidy_separators(text), "a \xff b");
}

}  // namespace
}  // namespace vantorel
