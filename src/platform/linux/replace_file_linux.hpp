#pragma once
// Writing a small file whole: the bytes go to "<file>.tmp", reach the disk, and a rename puts
// them in place, so readers see the old file or the new one and never a half-written one.

#include <filesystem>
#include <string_view>

#include <sys/types.h>

#include "core/result.hpp"

namespace vantorel {

// Writes `bytes` to `file` through "<file>.tmp" and a replacing rename; the folder is made if
// missing. On failure the previous file is untouched, the temporary file is removed when it
// could be made, and the error names the step and the system's reason. Any thread.
Result<void> replace_file(const std::filesystem::path& file, std::string_view bytes, mode_t mode);

// Reads a whole file of at most `limit` bytes. An error when it cannot be read or is larger.
Result<std::string> read_small_file(const std::filesystem::path& file, std::size_t limit);

}  // namespace vantorel
