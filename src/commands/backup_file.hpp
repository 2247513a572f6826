#pragma once
// Backup files: the settings document in a file the user chose. Writing goes through a
// temporary file beside the target, so a failed export never damages an earlier backup;
// reading refuses anything too large to be a backup before reading it. Blocking file I/O;
// any thread (the settings commands run them on the main thread).

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace vantorel {

// A backup is a few hundred kilobytes at most; anything past this is refused unread.
inline constexpr std::uintmax_t max_backup_bytes = 16 * 1024 * 1024;

// A path the page sent (UTF-8 text).
std::filesystem::path path_from_utf8(std::string_view text);

// Writes `document` to a temporary file beside `path`, flushes it to disk and moves it over
// `path`, so the file at `path` is either untouched or wholly replaced (a link to a file is
// written through; platform/files.hpp). The new file is readable by the user alone (a backup
// holds the Trakt secret). On a failure the temporary file is removed again. Errors: the
// system's text, "... (os error {code})".
Result<void> write_backup(const std::filesystem::path& path, std::string_view document);

// The whole file as text. Errors: the system's text for a file that cannot be read; "stream did
// not contain valid UTF-8"; the translated "That file isn't a Vantorel backup" for a file over
// max_backup_bytes and for something that is not a plain file (a pipe, a device), both refused
// before any byte is read.
Result<std::string> read_backup(const std::filesystem::path& path);

// Whether a JSON document holds settings: an object with at least one of the 18 settings keys
// at its top level, or a non-empty array (the array form). `{}`, `[]` and other programs' JSON
// files (trakt.json) do not. False for text that is not JSON.
bool holds_settings_keys(std::string_view document);

}  // namespace vantorel
