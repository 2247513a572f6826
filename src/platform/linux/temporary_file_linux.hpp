#pragma once
// The program's temporary files: "<target>.XXXXXX.tmp" beside the file they are for, the
// pattern the start-up clean-up recognises as ours.

#include <filesystem>

#include "platform/linux/file_descriptor_linux.hpp"

namespace vantorel {

// Creates a new file "<target>.XXXXXX.tmp", exclusively and readable by the user alone
// (mkostemps: O_CREAT | O_EXCL, mode 0600), so nothing that is already there, a link included,
// is opened or overwritten. `created` names it. An invalid descriptor, errno telling why, on a
// failure.
FileDescriptor create_temporary_file(const std::filesystem::path& target,
                                     std::filesystem::path& created);

}  // namespace vantorel
