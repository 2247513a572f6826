#include "platform/linux/process_table_linux.hpp"
#include "platform/linux/file_descriptor_linux.hpp"
#include "platform/linux/windows_program_paths_linux.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <unordered_map>
#include <utility>

#include "core/clock.hpp"
#include "core/utf8.hpp"

namespace vantorel {

namespace {

constexpr std::string_view deleted_mark = " (deleted)";
// Fields of /proc/N/stat counted after the closing ')' of the name: the state is field 3.
constexpr std::size_t state_field = 3 - 3;
constexpr std::size_t parent_field = 4 - 3;
constexpr std::size_t threads_field = 20 - 3;
constexpr std::size_t start_time_field = 22 - 3;

template <typename Number>
bool parse_number(std::string_view text, Number& out) {
    if (text.empty()) return false;
    const auto* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, out);
    return error == std::errc() && stop == end;
}

enum class ReadOutcome { read, gone, refused };

// How far a procfs file is read: files the kernel makes in one piece and that fit the buffer
// (the stat line) are done after the first short read, saving a system call per process;
// others are read on to the end of the file.
enum class Extent { one_piece, to_end };

// Reads a procfs file relative to `directory`. procfs files report size 0, so the size is not
// asked. "gone" means the process ended (or never was), "refused" that we may not read it.
ReadOutcome read_file(int directory, const std::string& relative, std::string& out,
                      Extent extent = Extent::to_end) {
    out.clear();
    FileDescriptor file(::openat(directory, relative.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        return errno == ENOENT || errno == ESRCH || errno == ENOTDIR ? ReadOutcome::gone
                                                                     : ReadOutcome::refused;
    }
    std::array<char, 4096> buffer{};
    for (;;) {
        ssize_t count = ::read(file.get(), buffer.data(), buffer.size());
        if (count == 0) return ReadOutcome::read;
        if (count < 0) {
            if (errno == EINTR) continue;
            // Reading the files of a process that has just been reaped fails with ESRCH.
            return errno == ESRCH ? ReadOutcome::gone : ReadOutcome::refused;
        }
        out.append(buffer.data(), static_cast<std::size_t>(count));
        if (extent == Extent::one_piece && static_cast<std::size_t>(count) < buffer.size()) {
            return ReadOutcome::read;
        }
    }
}

std::optional<std::string> read_link(int directory, const std::string& relative) {
    std::string target(256, '\0');
    for (;;) {
        ssize_t count = ::readlinkat(directory, relative.c_str(), target.data(), target.size());
        if (count < 0) return std::nullopt;
        if (static_cast<std::size_t>(count) < target.size()) {
            target.resize(static_cast<std::size_t>(count));
            return target;
        }
        // The target may have been cut to the buffer's size: try again with more room.
        if (target.size() >= 64 * 1024) return std::nullopt;
        target.resize(target.size() * 2);
    }
}

std::string file_name_of(std::string_view path) {
    auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// A process whose executable is Wine's loader runs the Windows program of its first argument:
// it is named after that program, and its executable is that program's file in whichever form
// Wine shows the argument (wine_program_file): a Windows path through the process's Wine prefix,
// a Unix path, or a name relative to the process's current folder. Nothing changes, and `named`
// is false, when the arguments cannot be read or the first is empty.
ReadOutcome name_windows_program(int root, const std::filesystem::path& process_folder,
                                 const std::string& prefix, std::string& text, ProcessInfo& info,
                                 bool& named) {
    named = false;
    const ReadOutcome outcome = read_file(root, prefix + "cmdline", text);
    if (outcome != ReadOutcome::read) return outcome;
    const std::string first_argument(text.c_str());
    if (first_argument.empty()) return outcome;
    named = true;

    // Each is read only for the form that needs it: the prefix for a Windows path, the current
    // folder for a relative one.
    WindowsFileView view;
    std::filesystem::path working_folder;
    if (first_argument.size() >= 2 && first_argument[1] == ':') {
        view = wine_process_file_view(process_folder);
    } else if (first_argument.front() != '/') {
        if (auto folder = read_link(root, prefix + "cwd")) {
            working_folder = strip_deleted_mark(*folder);
        }
    }

    info.name = utf8::sanitize(windows_program_name(first_argument));
    info.executable =
        wine_program_file(first_argument, view, working_folder).value_or(std::filesystem::path());
    return outcome;
}

std::uint64_t ticks_per_second() {
    long ticks = ::sysconf(_SC_CLK_TCK);
    return ticks > 0 ? static_cast<std::uint64_t>(ticks) : 100;
}

}  // namespace

std::string_view program_key(std::string_view lower_case_name) {
    constexpr std::string_view extension = ".exe";
    if (lower_case_name.ends_with(extension)) {
        lower_case_name.remove_suffix(extension.size());
    }
    return lower_case_name;
}

Result<ProcStat> parse_proc_stat(std::string_view line) {
    auto open = line.find('(');
    auto close = line.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
        return fail("The process status line has no name in parentheses");
    }
    ProcStat stat;
    std::string_view pid_text = line.substr(0, open);
    while (!pid_text.empty() && pid_text.back() == ' ') pid_text.remove_suffix(1);
    if (!parse_number(pid_text, stat.pid)) return fail("The process status line has no id");
    stat.comm = std::string(line.substr(open + 1, close - open - 1));

    std::string_view rest = line.substr(close + 1);
    std::size_t field = 0;
    bool have_parent = false;
    bool have_threads = false;
    bool have_start = false;
    while (!rest.empty() && !have_start) {
        auto start = rest.find_first_not_of(" \n");
        if (start == std::string_view::npos) break;
        rest.remove_prefix(start);
        auto end = rest.find_first_of(" \n");
        std::string_view token = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
        if (field == state_field) {
            if (token.size() != 1) return fail("The process status line has a bad state");
            stat.state = token.front();
        } else if (field == parent_field) {
            if (!parse_number(token, stat.parent)) {
                return fail("The process status line has a bad parent id");
            }
            have_parent = true;
        } else if (field == threads_field) {
            if (!parse_number(token, stat.threads)) {
                return fail("The process status line has a bad thread count");
            }
            have_threads = true;
        } else if (field == start_time_field) {
            if (!parse_number(token, stat.start_ticks)) {
                return fail("The process status line has a bad start time");
            }
            have_start = true;
        }
        ++field;
    }
    if (!have_parent || !have_threads || !have_start) {
        return fail("The process status line is cut short");
    }
    return stat;
}

bool has_ended(const ProcStat& stat) {
    // A main thread that ended before the others is a zombie too, but those run on; a process
    // that has ended keeps its main thread alone until it is reaped. X: being reaped now.
    return (stat.state == 'Z' && stat.threads <= 1) || stat.state == 'X';
}

std::optional<std::uint64_t> parse_boot_time(std::string_view proc_stat_text) {
    constexpr std::string_view key = "btime ";
    std::size_t position = 0;
    while (position < proc_stat_text.size()) {
        auto end = proc_stat_text.find('\n', position);
        if (end == std::string_view::npos) end = proc_stat_text.size();
        std::string_view line = proc_stat_text.substr(position, end - position);
        if (line.starts_with(key)) {
            std::string_view value = line.substr(key.size());
            while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
            while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
            std::uint64_t seconds = 0;
            if (parse_number(value, seconds)) return seconds;
            return std::nullopt;
        }
        position = end + 1;
    }
    return std::nullopt;
}

std::filesystem::path strip_deleted_mark(std::string_view link_target) {
    if (link_target.ends_with(deleted_mark)) link_target.remove_suffix(deleted_mark.size());
    return std::filesystem::path(std::string(link_target));
}

LinuxProcessTable::LinuxProcessTable(std::filesystem::path proc_root)
    : m_proc_root(std::move(proc_root)) {}

std::uint32_t LinuxProcessTable::current_pid() const {
    return static_cast<std::uint32_t>(::getpid());
}

ProcessList LinuxProcessTable::list_processes() const {
    ProcessList list;
    DIR* directory = ::opendir(m_proc_root.c_str());
    if (directory == nullptr) return list;
    const int root = ::dirfd(directory);

    std::string text;
    std::optional<std::uint64_t> boot_time;
    if (read_file(root, "stat", text) == ReadOutcome::read) boot_time = parse_boot_time(text);
    const std::uint64_t ticks = ticks_per_second();
    const uid_t me = ::geteuid();

    // The names learnt by the previous reading: the engine reads the table every few seconds
    // and almost every process is still the same one, so its exe link need not be read again.
    std::unordered_map<std::uint32_t, KnownProcess> known;
    {
        std::lock_guard lock(m_known_mutex);
        known.swap(m_known);
    }
    std::unordered_map<std::uint32_t, KnownProcess> seen;
    seen.reserve(known.size() + 16);

    while (const dirent* entry = ::readdir(directory)) {
        std::uint32_t pid = 0;
        if (!parse_number(std::string_view(entry->d_name), pid)) continue;
        const std::string prefix = std::string(entry->d_name) + "/";

        // The stat line is read first: without it there is no parent or start time, and a
        // process whose stat cannot be read has ended or is hidden from us.
        if (read_file(root, prefix + "stat", text, Extent::one_piece) != ReadOutcome::read)
            continue;
        auto stat = parse_proc_stat(text);
        if (!stat || has_ended(*stat)) continue;

        ProcessInfo info;
        info.pid = pid;
        info.parent = stat->parent;
        // procfs gives a process's folder to the user it runs as.
        struct stat owner {};
        if (::fstatat(root, entry->d_name, &owner, 0) == 0) info.other_user = owner.st_uid != me;
        if (boot_time) {
            info.started = saturating_add(*boot_time, stat->start_ticks / ticks);
        }

        // The same pid, start and kernel name is the same program: a reused pid has another
        // start time, and exec() renames the process.
        bool settled = true;
        auto cached = known.find(pid);
        if (cached != known.end() && cached->second.start_ticks == stat->start_ticks &&
            cached->second.comm == stat->comm) {
            info.executable = cached->second.executable;
            info.name = cached->second.name;
        } else if (auto target = read_link(root, prefix + "exe"); target && !target->empty()) {
            info.executable = strip_deleted_mark(*target);
            info.name = utf8::sanitize(file_name_of(info.executable.native()));
            if (is_wine_loader(info.name)) {
                bool named = false;
                if (name_windows_program(root, m_proc_root / entry->d_name, prefix, text, info,
                                         named) == ReadOutcome::gone) {
                    continue;
                }
                // Caught inside exec(), a loader has its new name and file but no arguments
                // yet: what it runs is read again next time.
                settled = named;
            }
        } else {
            // No exe link: a process of another user (when we are not allowed to follow
            // it), a kernel thread, or one whose main thread has ended. The first argument
            // names the program; the latter two have none and keep the kernel's name.
            auto outcome = read_file(root, prefix + "cmdline", text);
            if (outcome == ReadOutcome::gone) continue;
            if (outcome == ReadOutcome::read) {
                info.name = file_name_of(std::string_view(text.c_str()));
            }
            if (info.name.empty()) info.name = stat->comm;
            info.name = utf8::sanitize(info.name);
        }
        if (settled) {
            seen.emplace(pid, KnownProcess{stat->start_ticks, std::move(stat->comm),
                                           info.executable, info.name});
        }
        list.processes.push_back(std::move(info));
    }
    ::closedir(directory);
    {
        std::lock_guard lock(m_known_mutex);
        m_known.swap(seen);
    }
    return list;
}

}  // namespace vantorel
