#pragma once
// Reading the settings model, leniently: every key is optional and takes the record's value for
// a missing key (for the root, a fresh default_settings()), unknown keys are skipped, a record
// may be an object or an array of its values in field order, and a value of the wrong type makes
// the whole read fail. Nothing of a failed read survives. Pure; safe from any thread.
//
// Error texts name what was found and what was wanted, e.g.
//   "invalid type: integer `1`, expected a boolean"
//   "invalid value: integer `-1`, expected u64"
//   "invalid length 19, expected fewer elements in array"   (parsed values only)
//   "duplicate field `theme`"                                 (text only)
// and, from JSON text, end with " at line {line} column {column}".

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>

#include "core/result.hpp"
#include "settings/settings.hpp"

namespace vantorel {

// Reads a whole document (settings.json or a backup). Only spaces, tabs, line feeds and carriage
// returns may follow the root value. Text that is not valid UTF-8 is refused. A known key given
// twice in one object is an error; an unknown one is not.
Result<Settings> parse_settings(std::string_view text);

// Reads a value the page sent, already parsed. Keys are visited in the value's (ascending) key
// order; an array form longer than the record is an "invalid length" error.
Result<Settings> settings_from_value(const nlohmann::json& value);

// The `movie` argument of the page: null gives none.
Result<std::optional<MovieNow>> movie_now_from_value(const nlohmann::json& value);

}  // namespace vantorel
