#pragma once
// Reading the arguments of a page call from the call's argument object: the program's commands
// and the shell's own operations ("opener.open_url", ...) alike, so that one fault reads the
// same whichever the page called. Each reader gives the value or the text the page receives for
// a bad argument:
//   "invalid args `{key}` for command `{command}`: {reason}"
// where the reason is
//   "command {command} missing required key {key}"        a required key that is absent
//   "command {command} expected a value for key {key} but the IPC call used a bytes payload"
//   "invalid type: {found}, expected {wanted}"            e.g. integer `5`, expected a string
//   "invalid value: integer `-1`, expected u64"
//   or the settings readers' own message for a record (or the caller's own, through
//   invalid_args_text, for a value no reader here takes).
// An argument object that is not an object holds no keys; keys a command does not read are
// ignored. Pure; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/page_call.hpp"
#include "core/result.hpp"
#include "settings/settings.hpp"

namespace vantorel {

// "invalid args `{key}` for command `{command}`: {reason}".
std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view reason);

// A required text.
Result<std::string> text_argument(const PageCall& call, std::string_view key);

// An optional text: a missing key and null give none.
Result<std::optional<std::string>> optional_text_argument(const PageCall& call,
                                                          std::string_view key);

// A required unsigned 64-bit integer.
Result<std::uint64_t> u64_argument(const PageCall& call, std::string_view key);

// An optional unsigned 64-bit integer: a missing key and null give none.
Result<std::optional<std::uint64_t>> optional_u64_argument(const PageCall& call,
                                                           std::string_view key);

// A required whole settings value, read by settings_from_value (missing keys take the
// defaults).
Result<Settings> settings_argument(const PageCall& call, std::string_view key);

// An optional movie: a missing key and null give none; otherwise read by movie_now_from_value.
Result<std::optional<MovieNow>> optional_movie_argument(const PageCall& call, std::string_view key);

}  // namespace vantorel
