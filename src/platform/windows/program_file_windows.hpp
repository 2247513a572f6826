#pragma once
// The program's file on Windows. Installing an update is not available in this build: there is
// no Windows program yet (only the back end's libraries and their tests), and nothing here runs
// an installer or replaces a running executable. `replace` says so and changes nothing. The
// feed's key for this build is "windows-x86_64".

#include <filesystem>

#include "platform/program_file.hpp"

namespace vantorel {

class WindowsProgramFile final : public ProgramFile {
  public:
    explicit WindowsProgramFile(std::filesystem::path executable);

    // Always the error "Installing updates is not available in this build".
    Result<void> replace(std::string_view bytes) override;

  private:
    std::filesystem::path m_executable;
};

}  // namespace vantorel
