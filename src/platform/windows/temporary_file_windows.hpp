#pragma once
// The program's temporary files: "<target>.<random>.tmp" beside the file they are for, the
// pattern the start-up clean-up recognises as ours.

#include <filesystem>

#include "platform/windows/win32_windows.hpp"

namespace vantorel {

// Creates a new file "<target>.XXXXXXXXXXXX.tmp" (twelve hexadecimal digits) for writing,
// exclusively and without following a link that might stand at that name. `created` names it.
// An invalid handle, GetLastError telling why, on a failure.
HANDLE create_temporary_file(const std::filesystem::path& target, std::filesystem::path& created);

}  // namespace vantorel
