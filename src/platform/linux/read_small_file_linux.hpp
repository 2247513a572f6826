#pragma once
// Reading a small file of the program's own (the window-state file, the autostart entry) whole,
// refusing anything that is not a plain file or is larger than expected.

#include <cstddef>
#include <filesystem>
#include <string>

#include "core/result.hpp"

namespace vantorel {

// Reads a whole file of at most `limit` bytes. An error when it cannot be read or is larger.
Result<std::string> read_small_file(const std::filesystem::path& file, std::size_t limit);

}  // namespace vantorel
