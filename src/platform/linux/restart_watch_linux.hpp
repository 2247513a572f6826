#pragma once
// The restart into a newly installed program on Linux (the program's file: program_file_linux.hpp),
// watched from a process of its own (watch_restart): when the new program cannot start, or hangs
// without becoming the running instance, the replaced one is put back and started. The watch
// lives in a session of its own and takes no notice of a hang-up, so neither the hang-up of the
// terminal the program was started from, nor the signals sent to that session's processes, nor a
// hang-up sent to the watch itself end it; told to end all the same (SIGTERM, SIGINT: every
// process of the program ended, the log-out's end of every process of the user), it finishes what
// it watches at once.
//
// While it watches it keeps a record beside the executable, which the running instance of a later
// start finishes when the watch ended without seeing the restart through (killed outright,
// SIGKILL: finish_interrupted_restart). That start runs whatever the executable is by then: the
// replaced program once the watch had put it back; before, the new program, which finishes the
// roll-back only if it becomes the running instance. A new program that cannot start or hangs at
// its start stays in place when its watch is killed before it put the replaced one back.

#include <sys/types.h>

#include <chrono>
#include <filesystem>

#include "core/result.hpp"
#include "platform/linux/file_descriptor_linux.hpp"

namespace vantorel {

// How long a restarted program may take to become the running instance.
inline constexpr std::chrono::milliseconds restart_watch_limit = std::chrono::minutes(1);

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
// watcher's process, with no signal blocked or ignored.
//
// The watcher ignores SIGHUP, and never holds one back for later. SIGTERM or SIGINT end the watch
// at once: a new program that holds the lock has started; otherwise the roll-back is made as
// above, and nothing is started. From set-up to its end the watch holds its record
// (record_update_watch); killed before, it leaves the record to the running instance of a later
// start (finish_interrupted_restart).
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

// Finds the record of a watch over the restart into `executable` (update_watch_record) that is
// no longer held by its watch. Left by the restarted program itself, now the running instance:
// the update took, and the record goes (the kept program goes with the leftovers). Otherwise
// the restarted program never became the running instance: it is ended (SIGTERM, SIGKILL 5 s
// later) if it still runs, the kept program is put back when it is still there (true: this
// process is to start it), and the record goes. A record still held is its watch's to see
// through: nothing. Called by the running instance once it has become that, before it removes
// leftovers of earlier runs.
bool finish_interrupted_restart(const std::filesystem::path& executable);

}  // namespace vantorel
