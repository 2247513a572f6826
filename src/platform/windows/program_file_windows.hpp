#pragma once
// The program's file on Windows, where an update is the per-user installer
// (installer/vantorel.nsi), not the executable itself: a running program's file cannot be
// replaced. The installer downloads into "<executable>.<random>.tmp" beside the executable (the
// pattern of write_file_atomically, so the start-up clean-up knows it); installing checks
// nothing more (the updater has checked its signature) and puts it under
// update_installer_name beside the executable, where it waits for the restart: then
// run_update_installer (process_control_windows.hpp) starts it silently, the program ends, and the
// installer replaces the program once its file is free and starts it again with the arguments it
// had. Nothing of the old program is kept (previous() is none): the installer itself is the way
// back.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "core/result.hpp"
#include "platform/program_file.hpp"

namespace vantorel {

// The installer's name beside the executable, once downloaded and checked.
inline constexpr const wchar_t* update_installer_name = L"vantorel-update.exe";

class WindowsProgramFile final : public ProgramFile {
  public:
    explicit WindowsProgramFile(std::filesystem::path executable);

    std::filesystem::path executable() const override { return m_executable; }
    std::optional<std::filesystem::path> unwritable_folder() override;
    Result<std::unique_ptr<ProgramDownload>> start_download() override;
    // Moves the checked installer to update_installer_name beside the executable; the
    // executable itself is untouched until the restart runs the installer.
    Result<void> install(std::unique_ptr<ProgramDownload> download) override;
    std::optional<std::filesystem::path> previous() const override { return std::nullopt; }

    // The installer that the last install of this process put in place, for the restart to run
    // in place of the program; none before an install.
    std::optional<std::filesystem::path> installer() const;

  private:
    std::filesystem::path m_executable;
    mutable std::mutex m_mutex;
    std::optional<std::filesystem::path> m_installer;
};

}  // namespace vantorel
