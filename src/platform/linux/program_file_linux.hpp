#pragma once
// The program's file on Linux. An update downloads into "<executable>.<random>.tmp" beside the
// executable (the pattern of write_file_atomically, so the start-up clean-up knows it); the
// install gives it the executable's permission bits, flushes it and exchanges the two names in
// one step (renameat2 RENAME_EXCHANGE), so the replaced program is left under the download's
// name, whole, and the running process keeps its own copy open until it restarts. Where the
// file system cannot exchange names, the old program is first hard-linked under a name of the
// same pattern and the download renamed over it.
//
// The restart into the new program is watched from a process of its own (watch_restart): when
// the new program cannot start, the replaced one is put back and started.

#include <filesystem>
#include <mutex>
#include <optional>

#include "platform/program_file.hpp"

namespace vantorel {

class LinuxProgramFile final : public ProgramFile {
  public:
    // `executable`: the real file (no symlink), normally the running program's own.
    explicit LinuxProgramFile(std::filesystem::path executable);

    std::filesystem::path executable() const override { return m_executable; }
    std::optional<std::filesystem::path> unwritable_folder() override;
    Result<std::unique_ptr<ProgramDownload>> start_download() override;
    Result<void> install(std::unique_ptr<ProgramDownload> download) override;
    std::optional<std::filesystem::path> previous() const override;

  private:
    std::filesystem::path m_executable;
    mutable std::mutex m_mutex;
    std::optional<std::filesystem::path> m_previous;
};

// Watches the restart into a newly installed `executable` from a process of its own, started
// here (and no longer a child of this one), which waits until this process has replaced itself
// with execve. Then, for at most a minute: when some process holds the single-instance lock
// `lock_file` (an flock), the new program has started: `previous` is removed and the watch
// ends. When this process ends first without the lock being held, the new program could not
// start (another platform, a missing library, a crash): `previous` is put back in the
// executable's place and started with `argv` and `envp`, in the watcher's process.
//
// Call on the thread that then calls execve(executable, argv, envp), right before it and after
// this process has let go of the lock (a lock still held at the exec would pass for the new
// program's); when that execve fails, call put_back_previous instead of relying on the watch. The watcher holds none
// of this process's other files open (the lock included). An error when the watch cannot be
// set up (the system lacks pidfd_open, no process can be made): the restart then goes on
// unwatched.
Result<void> watch_restart(const std::filesystem::path& executable,
                           const std::filesystem::path& previous,
                           const std::filesystem::path& lock_file, char* const argv[],
                           char* const envp[]);

// Moves `previous` back to `executable`'s place. An error with the system's reason.
Result<void> put_back_previous(const std::filesystem::path& executable,
                               const std::filesystem::path& previous);

}  // namespace vantorel
