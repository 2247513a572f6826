#pragma once
// The program's file on Linux. An update downloads into "<executable>.<random>.tmp" beside the
// executable (the pattern of write_file_atomically, so the start-up clean-up knows it); the
// install gives it the executable's permission bits, flushes it and exchanges the two names in
// one step (renameat2 RENAME_EXCHANGE), so the replaced program is left under the download's
// name, whole, and the running process keeps its own copy open until it restarts. Where the
// file system cannot exchange names, the old program is first hard-linked under a name of the
// same pattern, or copied there where it has no hard links either (vfat, exfat), and the
// download renamed over it; an install that cannot keep the old program does not happen.
//
// The restart into the new program is watched, and undone when the new program cannot start:
// restart_watch_linux.hpp.

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>

#include "platform/linux/restart_watch_linux.hpp"
#include "platform/program_file.hpp"

namespace vantorel {

class LinuxProgramFile final : public ProgramFile {
  public:
    // `executable`: the real file (no symlink), normally the running program's own.
    // `restart_watch`: how long the restart after an install may take (watch_restart).
    explicit LinuxProgramFile(std::filesystem::path executable,
                              std::chrono::milliseconds restart_watch = restart_watch_limit);

    std::filesystem::path executable() const override { return m_executable; }
    std::optional<std::filesystem::path> unwritable_folder() override;
    Result<std::unique_ptr<ProgramDownload>> start_download() override;
    Result<void> install(std::unique_ptr<ProgramDownload> download) override;
    std::optional<std::filesystem::path> previous() const override;
    // Finishes the restart whose watch ended before it saw it through
    // (finish_interrupted_restart).
    bool finish_interrupted_update() override;
    std::chrono::milliseconds restart_watch() const { return m_restart_watch; }

  private:
    std::filesystem::path m_executable;
    std::chrono::milliseconds m_restart_watch;
    mutable std::mutex m_mutex;
    std::optional<std::filesystem::path> m_previous;
};

}  // namespace vantorel
