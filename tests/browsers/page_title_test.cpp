/*
 * Tests page_title, which takes a tab title, a site name and a comma-separated list of strip bits.
 * It cuts the site name once at a separator, removes every strip bit, empties a title that is only
 * the site name, and trims separator marks and blanks from the ends.
 */
#include "browsers/page_title.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vantorel {
namespace {

// One table row: strip holds comma-separated bits to remove, and expected is the exact result.
struct TitleCase {
    const char* what;
    std::string title;
    std::string site;
    std::string strip;
    std::string expected;
};

TEST(PageTitle, CutsTheSiteNameOnceAtASeparator) {
    // Separators are tried in a fixed order, "-" before "|", and for each one the ending before
    // the beginning; the first match is the only cut. The site name must follow or precede a
    // separator with a space. ASCII case is ignored. A title equal to the site name empties only
    // under ASCII case, while a cut at a separator also matches non-ASCII letters in any case.
    const TitleCase cases[] = {
        {"ending, other case", "Cats compilation - YOUTUBE", "YouTube", "", "Cats compilation"},
        {"beginning with bar", "Twitch | streamer live", "twitch", "", "streamer live"},
        {"em dash", "Page \u2014 Site", "Site", "", "Page"},
        {"en dash", "Page \u2013 Site", "Site", "", "Page"},
        {"middle dot", "Page \u00b7 Site", "Site", "", "Page"},
        {"only the first separator's cut", "Site - Page - Site", "Site", "", "Site - Page"},
        {"dash tried before bar", "Site | Page - Site", "Site", "", "Site | Page"},
        {"ending before beginning", "Site - Page | Site", "Site", "", "Page | Site"},
        {"name inside without separator", "My Site is here", "Site", "", "My Site is here"},
        {"no separator before the name", "Page-Site", "Site", "", "Page-Site"},
        {"home page, any ASCII case", "YOUTUBE", "YouTube", "", ""},
        {"home page after the cut", "YouTube - YouTube", "YouTube", "", ""},
        {"non-ASCII case differs from site", "\u0160kola", "\u0161kola", "", "\u0160kola"},
        {"non-ASCII site cut in any case", "Vijesti - \u0160KOLA", "\u0161kola", "", "Vijesti"},
        {"lower-casing that grows the text", "\u0130stanbul - Site", "site", "", "\u0130stanbul"},
        {"empty site cuts a trailing separator", "Page - ", "", "", "Page"},
        {"empty site cuts a leading separator", " | Page", "", "", "Page"},
        {"empty title", "", "Site", "", ""},
    };
    for (const TitleCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(page_title(c.title, c.site, c.strip), c.expected);
    }
}

TEST(PageTitle, RemovesStripBitsEverywhereAsWritten) {
    // Bits are removed as written, spaces included, and removal repeats until none is left: "aabb"
    // without "ab" leaves "ab" and then "". A bit with a leading space cannot match at the very
    // start. Non-ASCII letters must match exactly. Removing a bit can leave the bare site name,
    // which then empties, and inner double spaces stay.
    const TitleCase cases[] = {
        {"bit with trailing space", "Watch Show Name - Crunchyroll", "Crunchyroll", "Watch ",
         "Show Name"},
        {"ASCII case ignored", "PRIME VIDEO: Film", "Prime Video", "Prime Video: ", "Film"},
        {"several occurrences", "ad Film ad Show ad", "", "ad", "Film  Show"},
        {"removal joins a new occurrence", "aabb", "", "ab", ""},
        {"two bits in order", "[HD] Film (2020)", "", "[HD],(2020)", "Film"},
        {"only commas and blanks", "Film", "", " , ,  ,", "Film"},
        {"leading space does not match at the start", "Trailer Film", "", " Trailer",
         "Trailer Film"},
        {"non-ASCII bit matches only its own case", "\u0160OU \u0161ou x", "", "\u0161ou",
         "\u0160OU  x"},
        {"strip leaves the site name", "Site Extra", "site", " Extra", ""},
    };
    for (const TitleCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(page_title(c.title, c.site, c.strip), c.expected);
    }
}

TEST(PageTitle, TrimsSeparatorMarksOnlyUpToOtherText) {
    // One leading or trailing run of marks goes with its blank, so "| | Title" keeps the second
    // bar. A title of only marks and blanks becomes empty, and no-break spaces count as blanks.
    const TitleCase cases[] = {
        {"mark and space", "| Title", "", "", "Title"},
        {"two marks with a space keep the second", "| | Title", "", "", "| Title"},
        {"marks run together go", "-\u2014\u2013|\u00b7 Title \u00b7|", "", "", "Title"},
        {"mark between words stays", "Ahri - Mid", "", "", "Ahri - Mid"},
        {"only marks", " - | - ", "", "", ""},
        {"no-break spaces trimmed", "\u00a0Title\u00a0", "", "", "Title"},
    };
    for (const TitleCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(page_title(c.title, c.site, c.strip), c.expected);
    }
}

}  // namespace
}  // namespace vantorel
