#include "platform/linux/restart_watch_linux.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include "platform/files.hpp"
#include "platform/linux/process_table_linux.hpp"
#include "platform/linux/temporary_file_linux.hpp"

namespace vantorel {

namespace {

std::filesystem::path folder_of(const std::filesystem::path& file) {
    return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

void flush_folder(const std::filesystem::path& folder) {
    FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.valid()) ::fsync(directory.get());
}

// The start of process `pid` in clock ticks after boot: with its number, who it is on this
// boot. None when it is gone.
std::optional<std::uint64_t> process_start(pid_t pid) {
    auto text = read_whole_file("/proc/" + std::to_string(pid) + "/stat", 4096);
    if (!text || !*text) return std::nullopt;
    const Result<ProcStat> stat = parse_proc_stat(**text);
    if (!stat) return std::nullopt;
    return stat->start_ticks;
}

// What tells this boot from any other; empty when the system does not say.
std::string boot_id() {
    auto text = read_whole_file("/proc/sys/kernel/random/boot_id", 256);
    if (!text || !*text) return {};
    std::string id = std::move(**text);
    while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
    return id;
}

// A record of a watch (update_watch_record) as read back.
struct WatchRecord {
    std::string previous;  // the kept program's name, in the executable's folder
    pid_t restarted = -1;
    std::uint64_t started = 0;
    std::string boot;
};

std::string record_text(const WatchRecord& record) {
    return "previous " + record.previous + "\nrestarted " + std::to_string(record.restarted) + " " +
           std::to_string(record.started) + "\nboot " + record.boot + "\n";
}

std::optional<WatchRecord> parse_record(const std::string& text) {
    WatchRecord record;
    bool has_previous = false;
    bool has_restarted = false;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "previous") {
            words >> record.previous;
            // A name beside the executable, and nothing else.
            has_previous = !record.previous.empty() && record.previous != "." &&
                           record.previous != ".." &&
                           record.previous.find('/') == std::string::npos;
        } else if (key == "restarted") {
            long long pid = 0;
            has_restarted =
                static_cast<bool>(words >> pid >> record.started) && pid > 0 && pid <= INT_MAX;
            record.restarted = static_cast<pid_t>(pid);
        } else if (key == "boot") {
            words >> record.boot;
        }
    }
    if (!has_previous || !has_restarted) return std::nullopt;
    return record;
}

// The watcher's side of watch_restart. After the fork it may use only async-signal-safe calls:
// everything it needs is prepared before, and it allocates nothing.
struct Watch {
    const char* executable = nullptr;
    const char* previous = nullptr;
    const char* folder = nullptr;
    const char* record = nullptr;  // none when no record could be kept
    // " <major>:<minor>:<inode> " of the lock file, as /proc/locks writes them.
    char lock_needle[64] = {};
    std::size_t needle_length = 0;
    char* const* argv = nullptr;
    char* const* envp = nullptr;
    int process = -1;       // a pidfd of the restarting process
    int exec_signal = -1;   // reaches its end when the restarting process execs
    int record_file = -1;   // the record, locked; -1 without one
    int stop_signals = -1;  // a signalfd of SIGTERM and SIGINT; -1 without one
    long limit_milliseconds = 0;
};

constexpr int watch_pause_milliseconds = 50;
// How long a process that was asked to end may take before it is made to.
constexpr int stop_grace_milliseconds = 5000;

bool contains(const char* text, std::size_t length, const char* part, std::size_t part_length) {
    if (part_length > length) return false;
    for (std::size_t start = 0; start + part_length <= length; ++start) {
        std::size_t same = 0;
        while (same < part_length && text[start + same] == part[same]) ++same;
        if (same == part_length) return true;
    }
    return false;
}

// A line of /proc/locks that is a granted flock on the lock file (a waiting one has "->").
bool holds_lock(const Watch& watch, const char* line, std::size_t length) {
    return contains(line, length, " FLOCK ", 7) && !contains(line, length, "->", 2) &&
           contains(line, length, watch.lock_needle, watch.needle_length);
}

bool lock_is_held(const Watch& watch) {
    const int fd = ::open("/proc/locks", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[4096];
    char line[512];
    std::size_t line_length = 0;
    bool too_long = false;
    bool held = false;
    while (!held) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        for (ssize_t i = 0; i < count && !held; ++i) {
            if (buffer[i] == '\n') {
                held = !too_long && holds_lock(watch, line, line_length);
                line_length = 0;
                too_long = false;
            } else if (line_length < sizeof line) {
                line[line_length++] = buffer[i];
            } else {
                too_long = true;
            }
        }
    }
    ::close(fd);
    return held;
}

void close_range_or_each(unsigned first, unsigned last) {
    if (first > last) return;
    if (::close_range(first, last, 0) == 0) return;
    for (unsigned fd = first; fd <= last && fd < 65536; ++fd) ::close(static_cast<int>(fd));
}

// Everything but the standard streams and the descriptors the watch needs (-1 for none): the
// single-instance lock's descriptor above all, whose flock the watcher would otherwise hold on
// to.
void close_other_files(int first, int second, int third) {
    int keep[] = {first, second, third};
    std::sort(std::begin(keep), std::end(keep));
    unsigned next = 3;
    for (const int fd : keep) {
        if (fd < static_cast<int>(next)) continue;
        close_range_or_each(next, static_cast<unsigned>(fd) - 1);
        next = static_cast<unsigned>(fd) + 1;
    }
    close_range_or_each(next, UINT_MAX);
}

long elapsed_milliseconds(const timespec& since) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long>(now.tv_sec - since.tv_sec) * 1000 +
           (now.tv_nsec - since.tv_nsec) / 1'000'000;
}

// Whether the process of `pidfd` ends within `milliseconds`.
bool ends_within(int pidfd, int milliseconds) {
    pollfd ended{pidfd, POLLIN, 0};
    int result;
    do {
        result = ::poll(&ended, 1, milliseconds);
    } while (result < 0 && errno == EINTR);
    return result > 0;
}

// Ends the process of `pidfd`: asked first, then made to. Through its pidfd, so no other
// process that came to have its number meanwhile is ever hit.
void stop_process(int pidfd) {
    if (::syscall(SYS_pidfd_send_signal, pidfd, SIGTERM, nullptr, 0) == 0 &&
        ends_within(pidfd, stop_grace_milliseconds)) {
        return;
    }
    ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
    ends_within(pidfd, stop_grace_milliseconds);
}

// The record goes before anything that it stands for: a watch that ends between the two leaves
// a stale kept program for the start-up clean-up, never a record that undoes what took.
void forget_record(const Watch& watch) {
    if (watch.record != nullptr) ::unlink(watch.record);
}

// Once some process holds the lock, the new program has started: the kept one goes, and so
// does the watch.
void end_when_started(const Watch& watch) {
    if (!lock_is_held(watch)) return;
    forget_record(watch);
    ::unlink(watch.previous);
    ::_exit(0);
}

// Whether SIGTERM or SIGINT came.
bool told_to_end(const Watch& watch) {
    if (watch.stop_signals < 0) return false;
    pollfd stop{watch.stop_signals, POLLIN, 0};
    return ::poll(&stop, 1, 0) > 0;
}

// Puts the kept program back, ends the new one if it still runs and, unless told to end, runs
// the kept one in this process. The kept program is back in its place first: whatever ends this
// process from then on, a start runs it, and it ends a new program left running
// (finish_interrupted_update).
[[noreturn]] void roll_back(const Watch& watch, bool start) {
    if (::rename(watch.previous, watch.executable) != 0) {
        // Gone: put back by the restart itself (its exec failed), or taken away by the new
        // program as it became the running instance after all.
        forget_record(watch);
        ::_exit(1);
    }
    const int folder = ::open(watch.folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    if (!ends_within(watch.process, 0)) stop_process(watch.process);
    forget_record(watch);
    if (!start || told_to_end(watch)) ::_exit(0);
    // The kept program runs as from a start of its own: no signal blocked or ignored. A
    // hang-up that comes from here on ends this process as it ends the program it becomes.
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    ::sigaction(SIGHUP, &default_action, nullptr);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(watch.executable, watch.argv, watch.envp);
    ::_exit(127);
}

[[noreturn]] void run_watch(Watch watch) {
    close_other_files(watch.process, watch.exec_signal, watch.record_file);
    // SIGTERM and SIGINT came blocked from the fork; without a signalfd to hear them they
    // end the watcher as before, and leave its record to a later start.
    sigset_t stop;
    ::sigemptyset(&stop);
    ::sigaddset(&stop, SIGTERM);
    ::sigaddset(&stop, SIGINT);
    watch.stop_signals = ::signalfd(-1, &stop, SFD_CLOEXEC | SFD_NONBLOCK);
    if (watch.stop_signals < 0) ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    char byte = 0;
    ssize_t count;
    do {
        count = ::read(watch.exec_signal, &byte, 1);
    } while (count < 0 && errno == EINTR);
    ::close(watch.exec_signal);

    timespec started{};
    ::clock_gettime(CLOCK_MONOTONIC, &started);
    while (elapsed_milliseconds(started) < watch.limit_milliseconds) {
        end_when_started(watch);
        pollfd events[] = {{watch.process, POLLIN, 0}, {watch.stop_signals, POLLIN, 0}};
        const nfds_t watched = watch.stop_signals >= 0 ? 2 : 1;
        if (::poll(events, watched, watch_pause_milliseconds) <= 0) continue;
        // A lock taken just before is still a start.
        end_when_started(watch);
        // Told to end (every process of the program ended, the end of the session): the
        // roll-back is made now, and nothing is started that the person or the system is ending.
        if (watched == 2 && events[1].revents != 0) roll_back(watch, false);
        // The restarted process is gone.
        roll_back(watch, true);
    }
    end_when_started(watch);
    // Running all this time without ever taking the lock, the new program hangs at its start:
    // it goes, and the old one comes back.
    roll_back(watch, true);
}

// Ends the process `pid` that started at `started` (process_start), if it still runs.
void stop_if_running(pid_t pid, std::uint64_t started) {
    FileDescriptor process(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (!process.valid()) return;
    // Looked at after the pidfd is had: the number may have gone to another process since.
    if (process_start(pid) != started) return;
    stop_process(process.get());
}

}  // namespace

std::filesystem::path update_watch_record(const std::filesystem::path& executable) {
    std::filesystem::path record = executable;
    record += ".update-watch";
    return record;
}

Result<FileDescriptor> record_update_watch(const std::filesystem::path& executable,
                                           const std::filesystem::path& previous, pid_t restarted) {
    WatchRecord record;
    record.previous = previous.filename().string();
    record.restarted = restarted;
    const std::optional<std::uint64_t> started = process_start(restarted);
    if (!started) return fail(os_error_text(ESRCH));
    record.started = *started;
    record.boot = boot_id();
    std::filesystem::path temporary;
    FileDescriptor file = create_temporary_file(executable, temporary);
    if (!file.valid()) return fail(os_error_text(errno));
    if (!write_all(file.get(), record_text(record)) || ::fsync(file.get()) != 0 ||
        ::flock(file.get(), LOCK_EX) != 0 ||
        ::rename(temporary.c_str(), update_watch_record(executable).c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return fail(os_error_text(error));
    }
    flush_folder(folder_of(executable));
    return file;
}

Result<void> watch_restart(const std::filesystem::path& executable,
                           const std::filesystem::path& previous,
                           const std::filesystem::path& lock_file, char* const argv[],
                           char* const envp[], std::chrono::milliseconds limit) {
    struct stat lock_info {};
    if (::stat(lock_file.c_str(), &lock_info) != 0) return fail(os_error_text(errno));
    const std::string executable_text = executable.string();
    const std::string previous_text = previous.string();

    Watch watch;
    watch.executable = executable_text.c_str();
    watch.previous = previous_text.c_str();
    const int needle_length =
        std::snprintf(watch.lock_needle, sizeof watch.lock_needle, " %02x:%02x:%llu ",
                      static_cast<unsigned>(major(lock_info.st_dev)),
                      static_cast<unsigned>(minor(lock_info.st_dev)),
                      static_cast<unsigned long long>(lock_info.st_ino));
    if (needle_length <= 0 || needle_length >= static_cast<int>(sizeof watch.lock_needle)) {
        return fail(os_error_text(ENAMETOOLONG));
    }
    watch.needle_length = static_cast<std::size_t>(needle_length);
    watch.argv = argv;
    watch.envp = envp;
    watch.limit_milliseconds = static_cast<long>(limit.count());
    const std::string folder_text = folder_of(executable).string();
    watch.folder = folder_text.c_str();

    FileDescriptor process(static_cast<int>(::syscall(SYS_pidfd_open, ::getpid(), 0)));
    if (!process.valid()) return fail(os_error_text(errno));
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return fail(os_error_text(errno));
    FileDescriptor reading(ends[0]);
    const int writing = ends[1];
    watch.process = process.get();
    watch.exec_signal = reading.get();
    // Without a record (the folder takes no file now) the watch still runs; only a watch that
    // ends half-way then leaves nothing for a later start to finish.
    const std::string record_path = update_watch_record(executable).string();
    Result<FileDescriptor> record = record_update_watch(executable, previous, ::getpid());
    if (record) {
        watch.record = record_path.c_str();
        watch.record_file = record->get();
    }

    // Blocked from before the forks, so that no hang-up or request to end reaches the watcher
    // before it is set to take them: a hang-up until the middle process ignores it, the
    // requests to end until the watcher hears them (run_watch).
    sigset_t blocked;
    ::sigemptyset(&blocked);
    ::sigaddset(&blocked, SIGHUP);
    ::sigaddset(&blocked, SIGTERM);
    ::sigaddset(&blocked, SIGINT);
    sigset_t before;
    ::pthread_sigmask(SIG_BLOCK, &blocked, &before);
    // Forked twice, so the watcher is nobody's child here: the new program never finds a
    // process of the old one among its children.
    const pid_t middle = ::fork();
    if (middle == 0) {
        ::close(writing);
        // A session of its own, settled before this process goes on: the hang-up of the
        // terminal and what a shell or a session manager sends the processes of this one's
        // session (its job) do not reach the watcher, nor does a hang-up sent to it alone.
        ::setsid();
        // Ignored, a hang-up is dropped as it comes (and one that came while it was blocked,
        // now). It is not left blocked: one held back would wait until the roll-back let it
        // through, just before the old program starts, and end the watcher there instead.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGHUP, &ignore, nullptr);
        sigset_t hang_up;
        ::sigemptyset(&hang_up);
        ::sigaddset(&hang_up, SIGHUP);
        ::sigprocmask(SIG_UNBLOCK, &hang_up, nullptr);
        const pid_t watcher = ::fork();
        if (watcher == 0) run_watch(watch);
        ::_exit(watcher < 0 ? 1 : 0);
    }
    const int fork_error = errno;
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    const auto unwatched = [&](Error error) {
        ::close(writing);
        if (record) ::unlink(record_path.c_str());
        return error;
    };
    if (middle < 0) return unwatched(fail(os_error_text(fork_error)));
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return unwatched(fail("The restart cannot be watched"));
    }
    // `writing` stays open until this process execs (O_CLOEXEC): its end is the watcher's cue.
    // The watcher's copy of the record's descriptor keeps it held; this one closes here.
    return ok();
}

Result<void> put_back_previous(const std::filesystem::path& executable,
                               const std::filesystem::path& previous) {
    if (::rename(previous.c_str(), executable.c_str()) != 0) return fail(os_error_text(errno));
    flush_folder(folder_of(executable));
    return ok();
}

bool finish_interrupted_restart(const std::filesystem::path& executable) {
    const std::filesystem::path record = update_watch_record(executable);
    FileDescriptor file(::open(record.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!file.valid()) return false;
    // Held: its watch still runs and sees the restart through itself.
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) return false;
    // Had only as its watch let go of it on its way out: the name is gone, or another's.
    struct stat held {};
    struct stat named {};
    if (::fstat(file.get(), &held) != 0 || ::stat(record.c_str(), &named) != 0 ||
        held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
        return false;
    }
    std::string text(4096, '\0');
    const ssize_t count = ::read(file.get(), text.data(), text.size());
    text.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
    const std::optional<WatchRecord> watched = parse_record(text);
    bool put_back = false;
    if (watched) {
        const bool this_boot = watched->boot == boot_id();
        if (this_boot && watched->restarted == ::getpid() &&
            process_start(::getpid()) == watched->started) {
            // This is the restarted program, and the running instance now: the update took.
            ::unlink(record.c_str());
            return false;
        }
        // The restarted program never became the running instance.
        if (this_boot) stop_if_running(watched->restarted, watched->started);
        const std::filesystem::path folder = folder_of(executable);
        put_back = ::rename((folder / watched->previous).c_str(), executable.c_str()) == 0;
        if (put_back) flush_folder(folder);
    }
    ::unlink(record.c_str());
    return put_back;
}

}  // namespace vantorel
