#pragma once
// The program's file on Windows. Installing an update is not available in this build: there is
// no Windows program yet (only the back end's libraries and their tests), and nothing here runs
// an installer or replaces a running executable. Starting a download and installing say so and
// change nothing. The feed's key for this build is "windows-x86_64".

#include <filesystem>

#include "platform/program_file.hpp"

namespace vantorel {

class WindowsProgramFile final : public ProgramFile {
  public:
    explicit WindowsProgramFile(std::filesystem::path executable);

    std::filesystem::path executable() const override { return m_executable; }
    std::optional<std::filesystem::path> unwritable_folder() override { return std::nullopt; }
    // Always the error "Installing updates is not available in this build".
    Result<std::unique_ptr<ProgramDownload>> start_download() override;
    Result<void> install(std::unique_ptr<ProgramDownload> download) override;
    std::optional<std::filesystem::path> previous() const override { return std::nullopt; }

  private:
    std::filesystem::path m_executable;
};

}  // namespace vantorel
