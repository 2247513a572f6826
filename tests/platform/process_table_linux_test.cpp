/*
 * Tests the Linux process table at three levels: the parsers for a per-process stat line, the
 * system-wide boot time and a program key, fed plain strings; a LinuxProcessTable pointed at a
 * temporary folder laid out like /proc, for cases a live system cannot be made to show; and the
 * default table reading real children started from renamed copies of /bin/sleep. In the fake tree,
 * a top-level "stat" supplies btime and each numbered folder holds a stat line, plus an exe link
 * or cmdline file where a case needs one. Live tests poll until a child has exec'd before checking
 * it.
 */
#include "platform/linux/process_table_linux.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "fakes/x_session.hpp"

namespace vantorel {
namespace {

using testing::ChildProcess;
using testing::TempDir;

// Truncates to whole seconds, which is why the live checks allow a second either way.
std::uint64_t now_seconds() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
}

// Creates the parent folders first, so a pid folder comes into being with its first file; binary
// mode keeps the NUL separators of a cmdline file as written.
void write_file(const std::filesystem::path& path, std::string_view text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A stat line as the kernel writes it, with the given name, parent and start ticks.
std::string stat_line(std::uint32_t pid, std::string_view comm, std::uint32_t parent,
                      std::uint64_t start_ticks) {
    // The fixed fields put the parent fourth and start_ticks twenty-second, counting the pid as
    // first and the name as second, as in the kernel's layout.
    return std::to_string(pid) + " (" + std::string(comm) + ") S " + std::to_string(parent) +
           " 1 1 0 -1 4194560 100 0 0 0 1 2 0 0 20 0 1 0 " + std::to_string(start_ticks) +
           " 1000 200 18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 0 17 3 0 0 0 0 0\n";
}

TEST(ProcStat, ReadsNamesThatHoldSpacesAndParentheses) {
    struct Case {
        const char* name;
        std::string line;
        ProcStat expected;
    };
    // The name must run to the last ')' on the line: in "x) S 1 2 3 (y", stopping at the first ')'
    // would read "S" and the numbers after it as fields, giving the wrong parent. The last case
    // has no newline and nothing after 900.
    const Case cases[] = {
        {"plain", stat_line(42, "bash", 1, 12345), {42, "bash", 1, 12345}},
        {"space and paren", stat_line(7, "a) b", 99, 5), {7, "a) b", 99, 5}},
        {"looks like fields", stat_line(8, "x) S 1 2 3 (y", 3, 77), {8, "x) S 1 2 3 (y", 3, 77}},
        {"empty name", stat_line(9, "", 2, 0), {9, "", 2, 0}},
        {"no trailing newline",
         "5 (sh) R 4 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 900",
         {5, "sh", 4, 900}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto stat = parse_proc_stat(c.line);
        ASSERT_TRUE(stat) << stat.error().message;
        EXPECT_EQ(*stat, c.expected);
    }
}

// Covers, in order: empty input, no parentheses, an unclosed one, too few fields, a non-numeric
// pid, a negative parent and a start time with trailing letters. Each must be refused rather than
// read in part.
TEST(ProcStat, RefusesLinesCutShortOrWithBadNumbers) {
    const char* lines[] = {
        "",
        "12 bash S 1",
        "12 (bash S 1 1 1",
        "12 (bash) S 1 1 1 0 -1 4194560",  // ends before the start time
        "x (bash) S 1 1 1 0 -1 4194560 100 0 0 0 1 2 0 0 20 0 1 0 5",
        "12 (bash) S -1 1 1 0 -1 4194560 100 0 0 0 1 2 0 0 20 0 1 0 5",
        "12 (bash) S 1 1 1 0 -1 4194560 100 0 0 0 1 2 0 0 20 0 1 0 5x",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(parse_proc_stat(line));
    }
}

// "btime" must open its own line, since "xbtime 5" gives nothing. Its value must be all digits,
// and a final line without a newline still counts.
TEST(ProcStat, FindsBootTimeAmongOtherLines) {
    struct Case {
        const char* text;
        std::optional<std::uint64_t> expected;
    };
    const Case cases[] = {
        {"cpu  1 2 3\nintr 5\nbtime 1700000000\nprocesses 9\n", 1700000000},
        {"btime 42", 42},
        {"cpu  1 2 3\nxbtime 5\n", std::nullopt},
        {"btime \n", std::nullopt},
        {"btime 12abc\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_boot_time(c.text), c.expected);
    }
}

// Only a final ".exe" goes, and only once: "code.exe.exe" keeps one, "exe" without the dot stays,
// and ".exe" alone leaves an empty key.
TEST(ProgramKey, DropsOneTrailingExeOnly) {
    struct Case {
        std::string_view name;
        std::string_view expected;
    };
    const Case cases[] = {
        {"code.exe", "code"},
        {"code", "code"},
        {"code.exe.exe", "code.exe"},
        {".exe", ""},
        {"exe", "exe"},
        {"my.exe.app", "my.exe.app"},
        {"nvidia overlay.exe", "nvidia overlay"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(program_key(c.name), c.expected);
    }
}

// A folder laid out like /proc, for the cases a live system does not offer on demand.
class FakeProcTree : public ::testing::Test {
  protected:
    // Writes only the stat file; each test adds an exe link or a cmdline file where its case needs
    // one.
    void add_process(std::uint32_t pid, std::string_view comm, std::uint32_t parent,
                     std::uint64_t start_ticks) {
        write_file(process_dir(pid) / "stat", stat_line(pid, comm, parent, start_ticks));
    }
    std::filesystem::path process_dir(std::uint32_t pid) const {
        return m_root.path() / std::to_string(pid);
    }
    // Throws instead of using ASSERT_*, because gtest's fatal assertions only work in functions
    // returning void.
    const ProcessInfo& expect_listed(const ProcessList& list, std::uint32_t pid) {
        const ProcessInfo* info = list.find(pid);
        if (info == nullptr) throw std::runtime_error("process not listed");
        return *info;
    }

    TempDir m_root;
    // Clock ticks per second, so that start ticks are given as multiples: with btime 1700000000,
    // 30 * m_ticks reads back as 1700000030.
    const std::uint64_t m_ticks = static_cast<std::uint64_t>(::sysconf(_SC_CLK_TCK));
};

// The name comes from the exe link's file name when there is one, with " (deleted)" dropped from
// the path. Without a link, it comes from the first argument in cmdline, while the executable
// stays empty. With neither, it falls back to the stat name. Pid 13 starts at 7.5 seconds after
// boot and is expected at 1700000007, so the fraction is dropped.
TEST_F(FakeProcTree, NamesEveryKindOfProcess) {
    write_file(m_root.path() / "stat", "cpu  1 2 3\nbtime 1700000000\n");
    // A program whose file was replaced by an upgrade while it ran.
    add_process(10, "code", 1, 30 * m_ticks);
    std::filesystem::create_symlink("/usr/share/code/code (deleted)", process_dir(10) / "exe");
    // Another user's process: the exe link cannot be followed, the arguments can be read.
    add_process(11, "Web Content", 10, 0);
    write_file(process_dir(11) / "cmdline", std::string("/usr/lib/firefox/firefox\0-p\0", 28));
    // A kernel thread: no exe link and no arguments.
    add_process(12, "kworker/0:1-events", 2, 5);
    write_file(process_dir(12) / "cmdline", "");
    // A program with a long name that the kernel's short name cuts.
    add_process(13, "averyveryverylo", 1, 7 * m_ticks + m_ticks / 2);
    std::filesystem::create_symlink("/opt/averyveryverylongname", process_dir(13) / "exe");

    auto list = LinuxProcessTable(m_root.path()).list_processes();
    ASSERT_EQ(list.processes.size(), 4U);

    const auto& upgraded = expect_listed(list, 10);
    EXPECT_EQ(upgraded.name, "code");
    EXPECT_EQ(upgraded.executable, "/usr/share/code/code");
    EXPECT_EQ(upgraded.parent, 1U);
    EXPECT_EQ(upgraded.started, 1700000030U);

    const auto& foreign = expect_listed(list, 11);
    EXPECT_EQ(foreign.name, "firefox");
    EXPECT_TRUE(foreign.executable.empty());
    EXPECT_EQ(foreign.parent, 10U);
    EXPECT_EQ(foreign.started, 1700000000U);

    const auto& kernel = expect_listed(list, 12);
    EXPECT_EQ(kernel.name, "kworker/0:1-events");
    EXPECT_EQ(kernel.parent, 2U);

    const auto& long_name = expect_listed(list, 13);
    EXPECT_EQ(long_name.name, "averyveryverylongname");
    EXPECT_EQ(long_name.started, 1700000007U);
}

// Pid 22 has a stat line but no cmdline file, unlike kernel thread 12, whose empty cmdline exists.
// A missing file means the process ended mid-read. Folders whose names are not all digits ("self",
// "4x") are skipped.
TEST_F(FakeProcTree, LeavesOutProcessesThatEndWhileRead) {
    write_file(m_root.path() / "stat", "btime 1700000000\n");
    add_process(20, "alive", 1, 0);
    std::filesystem::create_symlink("/usr/bin/alive", process_dir(20) / "exe");
    // Ended before its stat was read.
    std::filesystem::create_directories(process_dir(21));
    // Ended between its stat and its other files.
    add_process(22, "gone", 1, 0);
    // A stat line that makes no sense.
    write_file(process_dir(23) / "stat", "23 (broken");
    // Not processes at all.
    write_file(m_root.path() / "self" / "stat", stat_line(1, "self", 0, 0));
    // The stat line inside names pid 4, but the folder name "4x" is what rules it out.
    write_file(m_root.path() / "4x" / "stat", stat_line(4, "odd", 0, 0));

    auto list = LinuxProcessTable(m_root.path()).list_processes();
    ASSERT_EQ(list.processes.size(), 1U);
    EXPECT_EQ(list.processes[0].pid, 20U);
    EXPECT_EQ(list.processes[0].name, "alive");
}

// Without a top-level stat there is no btime, so the start stays 0 instead of being reported as
// seconds since boot.
TEST_F(FakeProcTree, StartTimeUnknownWithoutBootTime) {
    add_process(30, "x", 1, 500 * m_ticks);
    std::filesystem::create_symlink("/bin/x", process_dir(30) / "exe");
    auto list = LinuxProcessTable(m_root.path()).list_processes();
    ASSERT_EQ(list.processes.size(), 1U);
    EXPECT_EQ(list.processes[0].started, 0U);
}

// The name is made valid UTF-8 by turning the lone byte 0xE9 into U+FFFD, while the executable
// path keeps the raw bytes.
TEST_F(FakeProcTree, ReplacesIllFormedBytesInNames) {
    write_file(m_root.path() / "stat", "btime 1\n");
    add_process(40, "x", 1, 0);
    std::filesystem::create_symlink("/opt/caf\xe9", process_dir(40) / "exe");
    auto list = LinuxProcessTable(m_root.path()).list_processes();
    ASSERT_EQ(list.processes.size(), 1U);
    EXPECT_EQ(list.processes[0].name, "caf\xEF\xBF\xBD");
    EXPECT_EQ(list.processes[0].executable.native(), "/opt/caf\xe9");
}

// An unreadable root yields an empty list, not an error.
TEST(FakeProcRoot, MissingRootGivesAnEmptyList) {
    EXPECT_TRUE(LinuxProcessTable("/nonexistent/proc").list_processes().processes.empty());
}

// Copies of /bin/sleep under names that matter, started from a temporary folder.
class LiveProcess : public ::testing::Test {
  protected:
    // Owner-only permissions (0700) are enough for the test user to run the copy.
    std::filesystem::path copy_sleep(const std::string& name) {
        auto path = m_folder.path() / name;
        std::filesystem::copy_file("/bin/sleep", path);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    }
    ChildProcess start(const std::filesystem::path& program) {
        ChildProcess::Options options;
        options.working_directory = m_folder.path();
        // The argument 60 keeps the child alive well past any single test.
        return ChildProcess({program.string(), "60"}, options);
    }
    // Returns the last listing that matched the pid, once its name equals `name`.
    static ProcessInfo wait_for_exec(const LinuxProcessTable& table, pid_t pid,
                                     const std::string& name) {
        // Between fork and exec the child still carries the test's own name.
        ProcessInfo found;
        testing::eventually([&] {
            auto list = table.list_processes();
            const ProcessInfo* info = list.find(static_cast<std::uint32_t>(pid));
            if (info == nullptr) return false;
            found = *info;
            return found.name == name;
        });
        return found;
    }

    TempDir m_folder;
    // Default-constructed, so it reads the live system, unlike the fake tree's tables.
    LinuxProcessTable m_table;
};

TEST_F(LiveProcess, FindsChildWithNameParentAndStartTime) {
    const std::uint64_t before = now_seconds();
    // The names include mixed case, a ".exe" suffix that must stay in the name, a ") " that mimics
    // stat's name delimiter, and non-ASCII text.
    for (const std::string name : {"Code", "code.exe", "a) b", "Čaj ☕"}) {
        SCOPED_TRACE(name);
        auto program = copy_sleep(name);
        auto child = start(program);
        auto info = wait_for_exec(m_table, child.pid(), name);
        EXPECT_EQ(info.name, name);
        EXPECT_EQ(info.executable, program);
        EXPECT_EQ(info.parent, m_table.current_pid());
        // The kernel counts from boot in ticks; the sum with the boot time may be a second off.
        EXPECT_GE(info.started + 1, before);
        EXPECT_LE(info.started, now_seconds() + 1);
    }
}

// After removal the exe link's target gains " (deleted)", and both the name and the path must
// still come out as before.
TEST_F(LiveProcess, KeepsNameWhenProgramFileIsRemovedWhileRunning) {
    auto program = copy_sleep("Code");
    auto child = start(program);
    wait_for_exec(m_table, child.pid(), "Code");
    std::filesystem::remove(program);
    auto list = m_table.list_processes();
    const ProcessInfo* info = list.find(static_cast<std::uint32_t>(child.pid()));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->name, "Code");
    EXPECT_EQ(info->executable, program);
}

// The copy of sh waits two seconds before exec, giving wait_for_exec time to see it as "launcher"
// first.
TEST_F(LiveProcess, FollowsAProcessThatExecsAnotherProgram) {
    // The same pid and start time, but another program after exec(): the name read by an
    // earlier listing must not stick.
    auto launcher = m_folder.path() / "launcher";
    std::filesystem::copy_file("/bin/sh", launcher);
    std::filesystem::permissions(launcher, std::filesystem::perms::owner_all);
    auto target = copy_sleep("after-exec");
    ChildProcess::Options options;
    options.working_directory = m_folder.path();
    ChildProcess child({launcher.string(), "-c", "sleep 2; exec " + target.string() + " 60"},
                       options);
    auto before = wait_for_exec(m_table, child.pid(), "launcher");
    auto after = wait_for_exec(m_table, child.pid(), "after-exec");
    EXPECT_EQ(after.name, "after-exec");
    EXPECT_EQ(after.executable, target);
    // Exec keeps the pid and start time, so the table must not reuse anything cached under either.
    EXPECT_EQ(after.started, before.started);
}

TEST_F(LiveProcess, ListsItselfAndEndedChildrenLeave) {
    auto list = m_table.list_processes();
    const ProcessInfo* self = list.find(m_table.current_pid());
    ASSERT_NE(self, nullptr);
    // The process's own parent as the system reports it is the reference the table must match.
    EXPECT_EQ(self->parent, static_cast<std::uint32_t>(::getppid()));
    EXPECT_EQ(self->executable, std::filesystem::read_symlink("/proc/self/exe"));
    EXPECT_LE(self->started, now_seconds() + 1);
    EXPECT_GT(self->started, 0U);

    auto child = start(copy_sleep("short-lived"));
    auto pid = static_cast<std::uint32_t>(child.pid());
    wait_for_exec(m_table, child.pid(), "short-lived");
    // Once stop() returns, the very next listing must already lack the pid.
    child.stop();
    EXPECT_EQ(m_table.list_processes().find(pid), nullptr);
}

}  // namespace
}  // namespace vantorel
