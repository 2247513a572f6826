#pragma once
// The program's file on Linux: the new bytes go to a temporary file beside the executable,
// take its permission bits and are renamed over it, which replaces the directory entry in one
// step; the running process keeps its own copy of the old file open until it restarts.

#include <filesystem>

#include "platform/program_file.hpp"

namespace vantorel {

class LinuxProgramFile final : public ProgramFile {
  public:
    // `executable`: the real file (no symlink), normally the running program's own.
    explicit LinuxProgramFile(std::filesystem::path executable);

    Result<void> replace(std::string_view bytes) override;

  private:
    std::filesystem::path m_executable;
};

}  // namespace vantorel
