#pragma once
// The process table read from procfs.
//
// Each process directory /proc/N gives: the name (the file name of the /proc/N/exe link, else
// of the first argument in /proc/N/cmdline, else the kernel's short "comm" name, which is what
// kernel threads and processes whose main thread has ended have), the full executable path (from
// the exe link only), the parent id and the start time (field 22 of /proc/N/stat, clock ticks after
// boot, plus the boot time "btime" of /proc/stat). A process that ends while it is read is left
// out, and so is one that has ended and waits for its parent to reap it (a zombie, state Z): it
// runs nothing. A process whose main thread ended before its other threads shows state Z as well,
// but runs on in them and is listed.
//
// A Windows program under Wine is listed as that program: when the executable is Wine's loader,
// the name is the last '\'- or '/'-separated piece of the first argument and the executable is
// that argument's file in whichever form Wine shows it (wine_program_file in
// windows_program_paths_linux.hpp), so that rules for "Game.exe" match it and its folder can be
// searched.
//
// A process whose /proc/N folder belongs to another user than this program's effective one is
// marked as another user's.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/result.hpp"
#include "platform/process_table.hpp"

namespace vantorel {

// The fields of one /proc/N/stat line that the table uses.
struct ProcStat {
    std::uint32_t pid = 0;
    std::string comm;  // as the kernel wrote it, truncated by the kernel to 15 bytes
    std::uint32_t parent = 0;
    std::uint64_t start_ticks = 0;  // clock ticks after boot
    char state = '\0';              // R, S, D, Z, ... (of the main thread)
    std::uint32_t threads = 0;      // threads not yet reaped, an ended main thread included

    bool operator==(const ProcStat&) const = default;
};

// Pure: reads one /proc/N/stat line. The name sits between the first '(' and the last ')',
// since it may itself hold spaces and parentheses. An error for a line that is cut short or
// has a field that is not a number.
Result<ProcStat> parse_proc_stat(std::string_view line);

// Pure: the process has ended and only waits to be reaped; nothing of it runs any more.
bool has_ended(const ProcStat& stat);

// Pure: the "btime" value (boot time, Unix seconds) of /proc/stat's text; none when missing.
std::optional<std::uint64_t> parse_boot_time(std::string_view proc_stat_text);

// Pure: the program name for an exe link target ("/usr/bin/code" gives "code"). The kernel
// marks the target of a program whose file was replaced or removed while it ran (an upgrade)
// with " (deleted)"; that mark is not part of the name or the path.
std::filesystem::path strip_deleted_mark(std::string_view link_target);

class LinuxProcessTable final : public ProcessTable {
  public:
    // `proc_root` is where procfs is mounted; tests pass a folder laid out the same way.
    explicit LinuxProcessTable(std::filesystem::path proc_root = "/proc");

    // Any thread; every call reads the table afresh. The executable of a process that the
    // previous call saw with the same start time and kernel name is taken from that call.
    ProcessList list_processes() const override;
    std::uint32_t current_pid() const override;

  private:
    struct KnownProcess {
        std::uint64_t start_ticks = 0;
        std::string comm;
        std::filesystem::path executable;
        std::string name;
    };

    std::filesystem::path m_proc_root;
    mutable std::mutex m_known_mutex;
    mutable std::unordered_map<std::uint32_t, KnownProcess> m_known;
};

}  // namespace vantorel
