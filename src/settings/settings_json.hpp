#pragma once
// Writing the settings document. Both layouts keep the field order of the records, write every
// key, "movie" without a movie as null, numbers as plain unsigned decimals, and escape only the
// quotation mark, the reverse solidus and the control characters U+0000-U+001F (\b \t \n \f \r,
// the others as \u00xx with lower-case hex); everything else, "/" and non-ASCII included, is
// written as its UTF-8 bytes. A byte sequence that is not UTF-8 is written as U+FFFD, so the
// output is always a document the readers accept. Pure; never fails; safe from any thread.

#include <string>

#include "settings/settings.hpp"

namespace vantorel {

// The compact layout (no whitespace outside strings): the "settings" event and command replies.
std::string settings_to_json(const Settings& settings);

// The two-space indented layout of settings.json and backups; no line feed after the last "}".
std::string settings_to_pretty_json(const Settings& settings);

// The compact layout of one movie, or "null".
std::string movie_now_to_json(const std::optional<MovieNow>& movie);

}  // namespace vantorel
