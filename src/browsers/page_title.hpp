#pragma once
// The title of the page alone, from a browser tab's title: a site rule's name cut off where it
// stands before or after a title separator, the rule's strip bits removed, the ends tidied.
// Pure functions; safe from any thread; they never fail.

#include <array>
#include <string>
#include <string_view>

namespace vantorel {

// What browsers and sites put between a page's title and the site's or browser's name, in the
// order they are tried.
inline constexpr std::array<std::string_view, 5> title_separators = {" - ", " \u2014 ", " \u2013 ",
                                                                     " | ", " \u00b7 "};

// True for the separator marks: each of title_separators without its spaces ("-", "—", "–",
// "|", "·").
bool is_separator_char(char32_t code_point);

// `title` cut to the page's own title. `site` is the rule's match text (trimmed by the caller,
// in its own letter case), `strip` the rule's comma-separated bits.
//  1. For the first separator (in title_separators order) where the title, lower-cased, ends
//     with the separator and the site text or else begins with the site text and the
//     separator, that end or beginning is cut off. At most one cut.
//  2. Each strip bit, exactly as written between the commas (blank bits ignored), is removed
//     wherever it occurs, ASCII letters compared without regard to case, also where a removal
//     joins text into a new occurrence.
//  3. White space and separator marks are trimmed from both ends (marks only up to the first
//     other character).
// Empty when nothing but the site's name (ASCII letters in any case) is left: the home page.
std::string page_title(std::string_view title, std::string_view site, std::string_view strip);

}  // namespace vantorel
