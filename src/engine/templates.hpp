#pragma once
// Fill-in templates: the texts of a status and the League lines may hold groups such as
// "{title}", "{last|rank}" or "{champion|a champion}" that the activity builders fill on every
// engine pass from what they observe. Pure functions; safe from any thread; they never fail.

#include <span>
#include <string>
#include <string_view>

namespace vantorel {

// One value handed to the templates: `name` is one of the fill-in names below, `value` the text
// as the source gave it (not trimmed). For a name given twice only the first counts; a name
// not given at all counts as empty.
struct FillIn {
    std::string name;
    std::string value;

    bool operator==(const FillIn&) const = default;
};

// True for exactly the 21 fill-in names (case-sensitive): lp, app, kda, site, link, icon,
// line, year, rank, last, title, image, album, queue, party, window, poster, artist, source,
// region, champion. Does not allocate.
bool is_fill_in_name(std::string_view text);

// Fills every group of `template_text`. A group is "{" up to the first "}" after it (groups do
// not nest); its content splits at "|" into alternatives, each judged by its trimmed text. The
// first alternative that is a fill-in name with a non-blank value (written as stored), or a
// non-blank text that is no fill-in name (written as the template has it), replaces the group;
// when none does, the group is dropped. A group none of whose alternatives is a fill-in name
// stays as written, braces included, and so does a "{" that is never closed. The result has
// been through tidy_separators.
std::string fill_template(std::string_view template_text, std::span<const FillIn> fill_ins);

// Cleans what empty fill-ins leave behind: runs of Unicode white space become one space, the
// pairs "· ·", "- -" and "| |" collapse to their separator until none is left, and white space
// and the marks "·", "-", "|", ",", ":" go from both ends.
std::string tidy_separators(std::string_view text);

}  // namespace vantorel
