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
// The restart into the new program is watched from a process of its own (watch_restart): when
// the new program cannot start, or hangs without becoming the running instance, the replaced
// one is put back and started. The watch lives in a session of its own, so neither the hang-up
// of the terminal the program was started from nor the signals sent to that session's
// processes end it; told to end all the same (SIGTERM, SIGINT: every process of the program
// ended, the log-out's end of every process of the user), it finishes what it watches at once.
// While it watches it keeps a record beside the executable, and a start that finds the record
// of a watch that ended without seeing the restart through finishes it
// (finish_interrupted_update): a hung update never stays in place for want of its watch.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>

#include "platform/linux/file_descriptor_linux.hpp"
#include "platform/program_file.hpp"

namespace vantorel {

// How long a restarted program may take to become the running instance.
inline constexpr std::chrono::milliseconds restart_watch_limit = std::chrono::minutes(1);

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
    // Finds the record of a watch (update_watch_record) that is no longer held by its watch.
    // Left by the restarted program itself, now the running instance: the update took, and the
    // record goes (the kept program goes with the leftovers). Otherwise the restarted program
    // never became the running instance: it is ended (SIGTERM, SIGKILL 5 s later) if it still
    // runs, the kept program is put back when it is still there (true: this process is to start
    // it), and the record goes. A record still held is its watch's to see through: nothing.
    bool finish_interrupted_update() override;
    std::chrono::milliseconds restart_watch() const { return m_restart_watch; }

  private:
    std::filesystem::path m_executable;
    std::chrono::milliseconds m_restart_watch;
    mutable std::mutex m_mutex;
    std::optional<std::filesystem::path> m_previous;
};

// The record a restart's watch keeps beside `executable` ("<executable>.update-watch") from
// before the restart until the watch has seen it through, with an flock on it all that time:
// the replaced program kept beside the new one, and the process that runs the new one (its
// number and its start, on this boot).
std::filesystem::path update_watch_record(const std::filesystem::path& executable);

// Writes the record of a watch over the restart of `executable` in process `restarted`, with
// `previous` kept beside it, and gives its file open with the lock held: the record is held
// for as long as that descriptor or a copy of it is open (across a fork too), and closing them
// all leaves it as a watch that ended half-way does. It bears its name only once it is held.
// An error with the system's reason.
Result<FileDescriptor> record_update_watch(const std::filesystem::path& executable,
                                           const std::filesystem::path& previous, pid_t restarted);

// Watches the restart into a newly installed `executable` from a process of its own, started
// here (and no longer a child of this one) in a session of its own, which waits until this
// process has replaced itself with execve. Then, for at most `limit`: when some process holds
// the single-instance lock `lock_file` (an flock), the new program has started: `previous` is
// removed and the watch ends. When this process ends first without the lock being held, the new
// program could not start (another platform, a missing library, a crash); when it still runs
// after `limit` without having taken the lock, it hangs at its start. Either way `previous` is
// put back in the executable's place, the new program is ended if it still runs (SIGTERM,
// SIGKILL 5 s later, through a pidfd), and `previous` is started with `argv` and `envp`, in the
// watcher's process.
//
// The watcher ignores SIGHUP. SIGTERM or SIGINT end the watch at once: a new program that holds
// the lock has started; otherwise the roll-back is made as above, and nothing is started. From
// set-up to its end the watch holds its record (record_update_watch); whatever ends it before,
// a later start finishes the roll-back (LinuxProgramFile::finish_interrupted_update).
//
// Call on the thread that then calls execve(executable, argv, envp), right before it and after
// this process has let go of the lock (a lock still held at the exec would pass for the new
// program's); when that execve fails, call put_back_previous instead of relying on the watch. The
// watcher holds none of this process's other files open (the lock included). An error when the
// watch cannot be set up (the system lacks pidfd_open, no process can be made): the restart then
// goes on unwatched, and no record is left.
Result<void> watch_restart(const std::filesystem::path& executable,
                           const std::filesystem::path& previous,
                           const std::filesystem::path& lock_file, char* const argv[],
                           char* const envp[],
                           std::chrono::milliseconds limit = restart_watch_limit);

// Moves `previous` back to `executable`'s place. An error with the system's reason.
Result<void> put_back_previous(const std::filesystem::path& executable,
                               const std::filesystem::path& previous);

}  // namespace vantorel
