#pragma once
// The program's own executable file, as an update replaces it.

#include <string_view>

#include "core/result.hpp"

namespace vantorel {

// This build's key among the update feed's platforms: "linux-x86_64", "windows-x86_64", ...
std::string_view update_platform_key();

class ProgramFile {
  public:
    virtual ~ProgramFile() = default;

    // Replaces the executable with `bytes` at once and whole: a reader sees the old file or the
    // new one, never a part. The running process goes on with the old one until it restarts.
    // An error saying why (a folder that is not writable, a full disk, ...), and then the old
    // file is untouched. Any thread; not two at once.
    virtual Result<void> replace(std::string_view bytes) = 0;
};

}  // namespace vantorel
