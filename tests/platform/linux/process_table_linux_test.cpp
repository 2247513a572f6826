/*
 * Tests the Linux process table from three sides. The parsers for a process's stat line and for
 * the boot time are tested on their own. So are the helpers that name and locate Windows programs
 * run under Wine. LinuxProcessTable is tested over fake folders laid out like /proc and against
 * real child processes. The fake trees write each stat, cmdline, environ, exe and cwd entry by
 * hand, to reach cases a live system cannot be made to show, such as a zombie with live threads or
 * a file replaced during an upgrade. The live tests copy /bin/sleep under chosen names and wait
 * for each child to exec before checking what the table reports.
 */
#include "platform/linux/process_table_linux.hpp"
#include "platform/linux/app_dirs_linux.hpp"
#include "platform/linux/windows_program_paths_linux.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "core/ascii.hpp"
#include "fakes/x_session.hpp"
#include "platform/process_table_contract.hpp"

namespace vantorel {
namespace {

using testing::ChildProcess;
using testing::TempDir;

// Wall-clock seconds since the epoch, the unit of ProcessInfo::started, used to bound the start
// times of live children.
std::uint64_t now_seconds() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
}

// Creates the parent folders first, so a fake process folder comes into being with its first file.
void write_file(const std::filesystem::path& path, std::string_view text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A stat line as the kernel writes it, with the given name, parent, start ticks, state and
// number of threads.
std::string stat_line(std::uint32_t pid, std::string_view comm, std::uint32_t parent,
                      std::uint64_t start_ticks, char state = 'S', std::uint32_t threads = 1) {
    // Counting the kernel's way, the thread count lands in field 20 and the start ticks in field
    // 22. Every other field is filler.
    return std::to_string(pid) + " (" + std::string(comm) + ") " + state + " " +
           std::to_string(parent) + " 1 1 0 -1 4194560 100 0 0 0 1 2 0 0 20 0 " +
           std::to_string(threads) + " 0 " + std::to_string(start_ticks) +
           " 1000 200 18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 0 17 3 0 0 0 0 0\n";
}

TEST(ProcStat, ReadsNamesThatHoldSpacesAndParentheses) {
    struct Case {
        const char* name;
        std::string line;
        ProcStat expected;
    };
    // The "looks like fields" name holds ") S 1 2 3 (", so the parser must end the name at the
    // last ')'. The expected values read pid, name, parent, start ticks, state, threads.
    const Case cases[] = {
        {"plain", stat_line(42, "bash", 1, 12345), {42, "bash", 1, 12345, 'S', 1}},
        {"space and paren", stat_line(7, "a) b", 99, 5), {7, "a) b", 99, 5, 'S', 1}},
        {"looks like fields",
         stat_line(8, "x) S 1 2 3 (y", 3, 77),
         {8, "x) S 1 2 3 (y", 3, 77, 'S', 1}},
        {"empty name", stat_line(9, "", 2, 0), {9, "", 2, 0, 'S', 1}},
        {"a zombie", stat_line(10, "sh", 2, 3, 'Z', 1), {10, "sh", 2, 3, 'Z', 1}},
        {"many threads", stat_line(11, "code", 2, 3, 'R', 42), {11, "code", 2, 3, 'R', 42}},
        {"no trailing newline",
         "5 (sh) R 4 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 3 0 900",
         {5, "sh", 4, 900, 'R', 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto stat = parse_proc_stat(c.line);
        ASSERT_TRUE(stat) << stat.error().message;
        EXPECT_EQ(*stat, c.expected);
    }
}

TEST(ProcStat, RefusesLinesCutShortOrWithBadNumbers) {
    // Refused in turn: empty, no parentheses, an unclosed name, too short, a bad pid, a negative
    // parent, junk after the start time, a two-letter state, and a non-number in the thread count.
    const char* lines[] = {
        "",
        "12 bash S 1",
        "12 (bash S 1 1 1",
        "12 (bash) S 1 1 1 0 -1 4194560",  // ends before the start time
        "x (bash) S 1 1 1 0 -1 4194560 100 0 0 0 1 2 0 0 20 0 1 0 5",
        "12 (bash) S -1 1 1 0 -1 4194560 100 0 0 0 1 2 0 0 20 0 1 0 5",
        "12 (bash) S 1 1 1 0 -1 4194560 100 0 0 0 1 2 0 0 20 0 1 0 5x",
        "12 (bash) SZ 1 1 1 0 -1 4194560 100 0 0 0 1 2 0 0 20 0 1 0 5",
        "12 (bash) S 1 1 1 0 -1 4194560 100 0 0 0 1 2 0 0 20 0 x 0 5",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(parse_proc_stat(line));
    }
}

TEST(ProcStat, FindsBootTimeAmongOtherLines) {
    struct Case {
        const char* text;
        std::optional<std::uint64_t> expected;
    };
    // btime must start a line ("xbtime" is ignored) and be followed by a number alone. A last line
    // without a newline ("btime 42") still counts.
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

TEST(ProgramKey, DropsOneTrailingExeOnly) {
    struct Case {
        std::string_view name;
        std::string_view expected;
    };
    // Only one trailing ".exe" goes: "code.exe.exe" gives "code.exe", ".exe" gives an empty key,
    // and ".exe" in the middle stays.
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

TEST(Wine, NamesTheWindowsProgramOfALoaderProcess) {
    for (const char* loader : {"wine", "wine64", "wine-preloader", "wine64-preloader"}) {
        SCOPED_TRACE(loader);
        EXPECT_TRUE(is_wine_loader(loader));
    }
    // Matching is exact and by case, so "Wine64" is refused, and so is wineserver, which is not a
    // loader.
    for (const char* other : {"Wine64", "wineserver", "wine64.exe", "winedevice.exe", ""}) {
        SCOPED_TRACE(other);
        EXPECT_FALSE(is_wine_loader(other));
    }
    struct Case {
        std::string_view argument;
        std::string_view name;
    };
    // The name is the last piece after either kind of slash, mixed or not; a path ending in a
    // separator gives an empty name.
    const Case cases[] = {
        {R"(C:\Riot Games\League of Legends\LeagueClientUx.exe)", "LeagueClientUx.exe"},
        {"C:/Games/Game.exe", "Game.exe"},
        {R"(Z:\home\me/mixed\tool.exe)", "tool.exe"},
        {"ping", "ping"},
        {R"(C:\folder\)", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        EXPECT_EQ(windows_program_name(c.argument), c.name);
    }
}

TEST(Wine, FindsThePrefixAndProgramDataInTheProcessEnvironment) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::optional<std::string> block;
        std::filesystem::path owner_home;
        WindowsFileView expected;
    };
    // Expected views read program data, then drives. WINEPREFIX wins over HOME, and HOME over the
    // owner's home, each giving <root>/.wine/dosdevices except the prefix. An empty WINEPREFIX
    // counts as unset, and a longer name like WINEPREFIXES does not match. ProgramData that is not
    // UTF-8 is dropped.
    const Case cases[] = {
        {"WINEPREFIX wins over HOME",
         "HOME=/home/me\0WINEPREFIX=/games/riot\0ProgramData=D:\\Data\0"s,
         "/home/owner",
         {"D:\\Data", "/games/riot/dosdevices"}},
        {"HOME when WINEPREFIX is unset or empty",
         "WINEPREFIX=\0HOME=/home/me\0"s,
         "/home/owner",
         {std::nullopt, "/home/me/.wine/dosdevices"}},
        {"the owner's home without either",
         "PATH=/usr/bin\0"s,
         "/home/owner",
         {std::nullopt, "/home/owner/.wine/dosdevices"}},
        {"the owner's home when the environment cannot be read",
         std::nullopt,
         "/home/owner",
         {std::nullopt, "/home/owner/.wine/dosdevices"}},
        {"a name that only starts like the variable",
         "WINEPREFIXES=/x\0HOME=/h\0"s,
         "",
         {std::nullopt, "/h/.wine/dosdevices"}},
        {"ProgramData that is not UTF-8",
         "HOME=/h\0ProgramData=C:\\\xff\0"s,
         "",
         {std::nullopt, "/h/.wine/dosdevices"}},
        {"nothing known", std::nullopt, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wine_file_view(c.block, c.owner_home), c.expected);
    }
}

// A Wine prefix laid out as Wine makes it: dosdevices/c: leads to drive_c.
class WinePrefix : public ::testing::Test {
  protected:
    WinePrefix() {
        std::filesystem::create_directories(drive_c() / "Riot Games" / "League of Legends");
        std::filesystem::create_directories(prefix() / "dosdevices");
        // The link is relative, as Wine makes it, so paths through dosdevices/c: resolve inside
        // this temporary prefix.
        std::filesystem::create_directory_symlink("../drive_c", prefix() / "dosdevices" / "c:");
    }
    std::filesystem::path prefix() const { return m_root.path() / "prefix"; }
    std::filesystem::path drive_c() const { return prefix() / "drive_c"; }
    WindowsFileView view() const { return WindowsFileView{std::nullopt, prefix() / "dosdevices"}; }

    TempDir m_root;
};

TEST_F(WinePrefix, FindsWindowsPathsInThePrefixWhateverTheirLetterCase) {
    const auto c = prefix() / "dosdevices" / "c:";
    struct Case {
        std::string_view windows_path;
        std::optional<std::filesystem::path> expected;
    };
    // Each piece is matched to the name on disk ignoring case ("RIOT GAMES" gives "Riot Games").
    // Pieces not on disk keep their spelling, and empty pieces and a trailing slash vanish. A
    // drive without a link (D:) still maps under dosdevices. Drive-relative, UNC, Unix and empty
    // paths give nothing.
    const Case cases[] = {
        {R"(C:\Riot Games\League of Legends)", c / "Riot Games" / "League of Legends"},
        {"c:/riot games/LEAGUE OF LEGENDS/", c / "Riot Games" / "League of Legends"},
        {R"(C:\Riot Games\\League of Legends\lockfile)",
         c / "Riot Games" / "League of Legends" / "lockfile"},
        {R"(C:\RIOT GAMES\Not There\Deeper)", c / "Riot Games" / "Not There" / "Deeper"},
        {"C:", c},
        {R"(D:\Games)", prefix() / "dosdevices" / "d:" / "Games"},
        {R"(C:relative\path)", std::nullopt},
        {R"(\\server\share\folder)", std::nullopt},
        {"/usr/lib", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.windows_path);
        EXPECT_EQ(local_file_path(view(), entry.windows_path), entry.expected);
    }
    // With no drives folder known, no Windows path can be mapped.
    EXPECT_EQ(local_file_path(WindowsFileView{}, R"(C:\Riot Games)"), std::nullopt)
        << "no prefix known";
}

// A folder laid out like /proc, for the cases a live system does not offer on demand.
class FakeProcTree : public ::testing::Test {
  protected:
    void add_process(std::uint32_t pid, std::string_view comm, std::uint32_t parent,
                     std::uint64_t start_ticks) {
        // Writes only the stat line; each test adds the exe link, cmdline or environ it needs.
        write_file(process_dir(pid) / "stat", stat_line(pid, comm, parent, start_ticks));
    }
    std::filesystem::path process_dir(std::uint32_t pid) const {
        return m_root.path() / std::to_string(pid);
    }
    // Throws instead of asserting so it can return a reference; googletest reports the escaped
    // exception as a failure of the test.
    const ProcessInfo& expect_listed(const ProcessList& list, std::uint32_t pid) {
        const ProcessInfo* info = list.find(pid);
        if (info == nullptr) throw std::runtime_error("process not listed");
        return *info;
    }

    TempDir m_root;
    // Clock ticks per second, so start ticks can be written as seconds after boot: 30 * m_ticks
    // lands at btime + 30.
    const std::uint64_t m_ticks = static_cast<std::uint64_t>(::sysconf(_SC_CLK_TCK));
};

TEST_F(FakeProcTree, NamesEveryKindOfProcess) {
    // With btime 1700000000, a start of 30 * m_ticks ticks gives a started of 1700000030.
    write_file(m_root.path() / "stat", "cpu  1 2 3\nbtime 1700000000\n");
    // A program whose file was replaced by an upgrade while it ran.
    add_process(10, "code", 1, 30 * m_ticks);
    // The " (deleted)" the kernel appends to a replaced file is stripped from the executable, and
    // the name comes from what is left.
    std::filesystem::create_symlink("/usr/share/code/code (deleted)", process_dir(10) / "exe");
    // Another user's process: the exe link cannot be followed, the arguments can be read.
    add_process(11, "Web Content", 10, 0);
    // Twenty-eight bytes, both NULs included. With no exe link the name is the basename of the
    // first argument and the executable stays empty.
    write_file(process_dir(11) / "cmdline", std::string("/usr/lib/firefox/firefox\0-p\0", 28));
    // A kernel thread: no exe link and no arguments.
    add_process(12, "kworker/0:1-events", 2, 5);
    // An empty cmdline and no exe link leave the kernel's short name as the name.
    write_file(process_dir(12) / "cmdline", "");
    // A program with a long name that the kernel's short name cuts.
    add_process(13, "averyveryverylo", 1, 7 * m_ticks + m_ticks / 2);
    // The exe link's basename gives the full name that the 15-character kernel name cut short.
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

TEST_F(FakeProcTree, NamesAWineProcessAfterItsWindowsProgram) {
    using namespace std::string_literals;
    write_file(m_root.path() / "stat", "btime 1700000000\n");
    const auto prefix = m_root.path() / "prefix";
    std::filesystem::create_directories(prefix / "drive_c" / "Games");
    std::filesystem::create_directories(prefix / "dosdevices");
    std::filesystem::create_directory_symlink("../drive_c", prefix / "dosdevices" / "c:");

    add_process(50, "Game.exe", 1, 0);
    // The exe is a Wine loader, so the first argument names the Windows program. Its lower-case
    // "games" resolves to the "Games" folder on disk through the WINEPREFIX in environ.
    std::filesystem::create_symlink("/usr/lib/wine/wine64", process_dir(50) / "exe");
    write_file(process_dir(50) / "cmdline", "C:\\games\\Game.exe\0-windowed\0\0\0"s);
    write_file(process_dir(50) / "environ", "HOME=/nowhere\0WINEPREFIX="s + prefix.string() + '\0');
    // A child that Wine started by a bare name: named, but no file to point at.
    add_process(51, "ping", 50, 0);
    // A bare name with no cwd link gives a name but no file.
    std::filesystem::create_symlink("/usr/lib/wine/wine64-preloader", process_dir(51) / "exe");
    write_file(process_dir(51) / "cmdline", "ping\0-n\0"s);
    // A loader whose arguments are gone keeps the loader's name.
    add_process(52, "wine", 1, 0);
    // With no arguments, the loader keeps its own name and its own file as the executable.
    std::filesystem::create_symlink("/usr/bin/wine", process_dir(52) / "exe");
    write_file(process_dir(52) / "cmdline", "");
    // Neither WINEPREFIX nor HOME in its environment: the prefix is in its owner's home.
    add_process(53, "Tool.exe", 1, 0);
    std::filesystem::create_symlink("/usr/bin/wine", process_dir(53) / "exe");
    write_file(process_dir(53) / "cmdline", "C:\\Tool.exe\0"s);
    // Without WINEPREFIX or HOME, the prefix is taken in the home of the fake folder's owner, the
    // test's user. The path is built even though Tool.exe does not exist there.
    write_file(process_dir(53) / "environ", "PATH=/usr/bin\0"s);

    auto list = LinuxProcessTable(m_root.path()).list_processes();
    const auto& game = expect_listed(list, 50);
    EXPECT_EQ(game.name, "Game.exe");
    EXPECT_EQ(game.executable, prefix / "dosdevices" / "c:" / "Games" / "Game.exe");
    const auto& child = expect_listed(list, 51);
    EXPECT_EQ(child.name, "ping");
    EXPECT_TRUE(child.executable.empty());
    const auto& bare = expect_listed(list, 52);
    EXPECT_EQ(bare.name, "wine");
    EXPECT_EQ(bare.executable, "/usr/bin/wine");
    const auto& owned = expect_listed(list, 53);
    EXPECT_EQ(owned.name, "Tool.exe");
    const std::filesystem::path owner_home = home_folder_of(::getuid());
    ASSERT_FALSE(owner_home.empty());
    EXPECT_EQ(owned.executable, owner_home / ".wine" / "dosdevices" / "c:" / "Tool.exe");
}

// Read inside exec(), a process has its new kernel name and exe link but no arguments yet. The
// table, which remembers what it learnt of a process, must read such a loader again.
TEST_F(FakeProcTree, AWineLoaderReadBeforeItHasArgumentsIsNamedOnceItHasThem) {
    using namespace std::string_literals;
    write_file(m_root.path() / "stat", "btime 1700000000\n");
    // The 15-character kernel name is cut short; until arguments appear, the name comes from the
    // exe link as wine64-preloader.
    add_process(60, "wine64-preload", 1, 0);
    std::filesystem::create_symlink("/usr/lib/wine/wine64-preloader", process_dir(60) / "exe");
    write_file(process_dir(60) / "cmdline", "");

    const LinuxProcessTable table(m_root.path());
    EXPECT_EQ(expect_listed(table.list_processes(), 60).name, "wine64-preloader");
    // Arguments arrive as after exec. The next listing must read the loader again and name the
    // Windows program, and the one after must keep that name.
    write_file(process_dir(60) / "cmdline", "D:\\Games\\LeagueClientUx.exe\0"s);
    EXPECT_EQ(expect_listed(table.list_processes(), 60).name, "LeagueClientUx.exe");
    EXPECT_EQ(expect_listed(table.list_processes(), 60).name, "LeagueClientUx.exe");
}

TEST_F(FakeProcTree, FindsTheFileOfAWineProgramInEachFormWineShowsItsArgument) {
    using namespace std::string_literals;
    write_file(m_root.path() / "stat", "btime 1700000000\n");
    const auto prefix = m_root.path() / "prefix";
    const auto install = prefix / "drive_c" / "Riot Games" / "League of Legends";
    write_file(install / "LeagueClientUx.exe", "");
    std::filesystem::create_directories(prefix / "dosdevices");
    std::filesystem::create_directory_symlink("../drive_c", prefix / "dosdevices" / "c:");
    // Through the c: link, the path the Windows-path case is expected to give, distinct from the
    // Unix path on disk.
    const auto via_c = prefix / "dosdevices" / "c:" / "Riot Games" / "League of Legends";

    struct Case {
        const char* name;
        std::string first_argument;
        std::filesystem::path working_folder;  // empty: no cwd link
        std::filesystem::path executable;      // empty: none found
    };
    // Bare names and relative Windows paths resolve only against the cwd link, matching case
    // loosely. A bare name absent from the cwd, no cwd at all, or a path rooted on the current
    // drive gives no file.
    const Case cases[] = {
        {"a Windows path",
         R"(C:\Riot Games\League of Legends\LeagueClientUx.exe)",
         {},
         via_c / "LeagueClientUx.exe"},
        {"a Unix path",
         (install / "LeagueClientUx.exe").string(),
         {},
         install / "LeagueClientUx.exe"},
        {"a bare name in the folder it was started in", "LeagueClientUx.exe", install,
         install / "LeagueClientUx.exe"},
        {"a bare name in another letter case", "leagueclientux.EXE", install,
         install / "LeagueClientUx.exe"},
        {"a relative Windows path", R"(League of Legends\LeagueClientUx.exe)",
         install.parent_path(), install / "LeagueClientUx.exe"},
        {"a bare name found elsewhere on the search path",
         "LeagueClientUx.exe",
         prefix / "drive_c",
         {}},
        {"a bare name without a known folder", "LeagueClientUx.exe", {}, {}},
        {"a path rooted on the current drive", R"(\Riot Games\LeagueClientUx.exe)", install, {}},
    };
    // Pids run from 60 in the order of the cases, and the check loop below walks them in the same
    // order.
    std::uint32_t pid = 60;
    for (const Case& c : cases) {
        // The kernel name is cut at 15 characters, so the test compares names ignoring case, since
        // a bare name may be spelt in another case.
        add_process(pid, "LeagueClientUx.", 1, 0);
        std::filesystem::create_symlink("/usr/lib/wine/wine64-preloader", process_dir(pid) / "exe");
        // A second argument follows, so only the first is taken as the program.
        write_file(process_dir(pid) / "cmdline", c.first_argument + '\0' + "--app-port=1\0"s);
        write_file(process_dir(pid) / "environ", "WINEPREFIX="s + prefix.string() + '\0');
        if (!c.working_folder.empty()) {
            std::filesystem::create_directory_symlink(c.working_folder, process_dir(pid) / "cwd");
        }
        ++pid;
    }

    const auto list = LinuxProcessTable(m_root.path()).list_processes();
    pid = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto& client = expect_listed(list, pid++);
        EXPECT_TRUE(equals_ignoring_ascii_case(client.name, "LeagueClientUx.exe")) << client.name;
        EXPECT_EQ(client.executable, c.executable);
    }
}

TEST_F(FakeProcTree, MarksTheProcessesOfAnotherUser) {
    // Only root can give the process folder to another uid.
    if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    write_file(m_root.path() / "stat", "btime 1700000000\n");
    add_process(70, "mine", 1, 0);
    std::filesystem::create_symlink("/usr/bin/mine", process_dir(70) / "exe");
    add_process(71, "theirs", 1, 0);
    write_file(process_dir(71) / "cmdline", std::string("/usr/bin/theirs\0", 16));
    // Any uid other than the effective one does; the process folder's owner is what marks 71 as
    // another user's.
    const uid_t other = ::geteuid() + 4242;
    ASSERT_EQ(::chown(process_dir(71).c_str(), other, other), 0);

    const auto list = LinuxProcessTable(m_root.path()).list_processes();
    EXPECT_FALSE(expect_listed(list, 70).other_user);
    EXPECT_TRUE(expect_listed(list, 71).other_user);
    // Another user's process is still named, from its readable arguments.
    EXPECT_EQ(expect_listed(list, 71).name, "theirs");
}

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
    // Folders whose names are not wholly digits ("self", "4x") are skipped even with a valid stat.
    write_file(m_root.path() / "4x" / "stat", stat_line(4, "odd", 0, 0));

    auto list = LinuxProcessTable(m_root.path()).list_processes();
    ASSERT_EQ(list.processes.size(), 1U);
    EXPECT_EQ(list.processes[0].pid, 20U);
    EXPECT_EQ(list.processes[0].name, "alive");
}

// An ended process stays in /proc until its parent reaps it, and a parent that never does
// kept an app rule's activity up for a program long gone.
TEST_F(FakeProcTree, LeavesOutProcessesThatHaveEndedButAreNotYetReaped) {
    write_file(m_root.path() / "stat", "btime 1700000000\n");
    add_process(80, "running", 1, 0);
    std::filesystem::create_symlink("/usr/bin/running", process_dir(80) / "exe");
    // Ended: only its main thread is left, as a zombie, with no file and no arguments.
    write_file(process_dir(81) / "stat", stat_line(81, "Game", 80, 0, 'Z', 1));
    write_file(process_dir(81) / "cmdline", "");
    // Being reaped right now.
    write_file(process_dir(82) / "stat", stat_line(82, "Game", 80, 0, 'X', 0));
    write_file(process_dir(82) / "cmdline", "");
    // Its main thread ended, two others run on: the process still runs its program.
    write_file(process_dir(83) / "stat", stat_line(83, "Server", 1, 0, 'Z', 3));
    write_file(process_dir(83) / "cmdline", "");

    const auto list = LinuxProcessTable(m_root.path()).list_processes();
    EXPECT_EQ(list.find(81), nullptr);
    EXPECT_EQ(list.find(82), nullptr);
    EXPECT_EQ(expect_listed(list, 80).name, "running");
    EXPECT_EQ(expect_listed(list, 83).name, "Server");
    EXPECT_EQ(list.processes.size(), 2U);
}

TEST_F(FakeProcTree, StartTimeUnknownWithoutBootTime) {
    add_process(30, "x", 1, 500 * m_ticks);
    std::filesystem::create_symlink("/bin/x", process_dir(30) / "exe");
    auto list = LinuxProcessTable(m_root.path()).list_processes();
    ASSERT_EQ(list.processes.size(), 1U);
    // Without a root stat there is no boot time, and started is left at 0 rather than counting
    // from the epoch.
    EXPECT_EQ(list.processes[0].started, 0U);
}

TEST_F(FakeProcTree, ReplacesIllFormedBytesInNames) {
    write_file(m_root.path() / "stat", "btime 1\n");
    add_process(40, "x", 1, 0);
    // The exe name ends in a byte that is not UTF-8.
    std::filesystem::create_symlink("/opt/caf\xe9", process_dir(40) / "exe");
    auto list = LinuxProcessTable(m_root.path()).list_processes();
    ASSERT_EQ(list.processes.size(), 1U);
    // The bad byte becomes U+FFFD (EF BF BD) in the name, while the executable path keeps the raw
    // byte.
    EXPECT_EQ(list.processes[0].name, "caf\xEF\xBF\xBD");
    EXPECT_EQ(list.processes[0].executable.native(), "/opt/caf\xe9");
}

TEST(FakeProcRoot, MissingRootGivesAnEmptyList) {
    // A missing root yields an empty list rather than an error.
    EXPECT_TRUE(LinuxProcessTable("/nonexistent/proc").list_processes().processes.empty());
}

// Copies of /bin/sleep under names that matter, started from a temporary folder.
class LiveProcess : public ::testing::Test {
  protected:
    std::filesystem::path copy_sleep(const std::string& name) {
        // Copying gives the exe link the chosen basename, and owner_all makes the copy executable.
        auto path = m_folder.path() / name;
        std::filesystem::copy_file("/bin/sleep", path);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    }
    ChildProcess start(const std::filesystem::path& program) {
        ChildProcess::Options options;
        options.working_directory = m_folder.path();
        // The argument of 60 keeps the child alive far longer than any test's checks take.
        return ChildProcess({program.string(), "60"}, options);
    }
    static ProcessInfo wait_for_exec(const LinuxProcessTable& table, pid_t pid,
                                     const std::string& name) {
        // Between fork and exec the child still carries the test's own name.
        ProcessInfo found;
        // Lists again until the pid carries the expected name; on time-out, the last info seen is
        // returned, or an empty one.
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
    LinuxProcessTable m_table;
};

TEST_F(LiveProcess, FindsChildWithNameParentAndStartTime) {
    const std::uint64_t before = now_seconds();
    // The names cover a capital, a kept ".exe", a ')' plus space that would confuse a naive stat
    // parse, and non-ASCII text.
    for (const std::string name : {"Code", "code.exe", "a) b", "Čaj ☕"}) {
        SCOPED_TRACE(name);
        auto program = copy_sleep(name);
        auto child = start(program);
        auto info = wait_for_exec(m_table, child.pid(), name);
        EXPECT_EQ(info.name, name);
        EXPECT_EQ(info.executable, program);
        // The child's parent is the test process, as the table itself reports it.
        EXPECT_EQ(info.parent, m_table.current_pid());
        // The kernel counts from boot in ticks; the sum with the boot time may be a second off.
        EXPECT_GE(info.started + 1, before);
        EXPECT_LE(info.started, now_seconds() + 1);
    }
}

TEST_F(LiveProcess, KeepsNameWhenProgramFileIsRemovedWhileRunning) {
    auto program = copy_sleep("Code");
    auto child = start(program);
    wait_for_exec(m_table, child.pid(), "Code");
    // Once the file is gone, the exe link gains " (deleted)", yet the name and executable must
    // match the path before removal.
    std::filesystem::remove(program);
    auto list = m_table.list_processes();
    const ProcessInfo* info = list.find(static_cast<std::uint32_t>(child.pid()));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->name, "Code");
    EXPECT_EQ(info->executable, program);
}

TEST_F(LiveProcess, FollowsAProcessThatExecsAnotherProgram) {
    // The same pid and start time, but another program after exec(): the name read by an
    // earlier listing must not stick.
    auto launcher = m_folder.path() / "launcher";
    std::filesystem::copy_file("/bin/sh", launcher);
    std::filesystem::permissions(launcher, std::filesystem::perms::owner_all);
    auto target = copy_sleep("after-exec");
    ChildProcess::Options options;
    options.working_directory = m_folder.path();
    // The launcher goes on to the other program only once the test has seen it as itself: it
    // waits for a line through a FIFO, which the test writes then.
    const auto go = m_folder.path() / "go";
    ASSERT_EQ(::mkfifo(go.c_str(), 0600), 0);
    // The shell reads one line from the FIFO, then execs the sleep copy in the same process,
    // keeping the pid.
    ChildProcess child({launcher.string(), "-c", "read line < go; exec " + target.string() + " 60"},
                       options);
    auto before = wait_for_exec(m_table, child.pid(), "launcher");
    EXPECT_EQ(before.name, "launcher");
    int writer = -1;
    // Refused until the launcher has the FIFO open for reading.
    ASSERT_TRUE(testing::eventually(
        [&] {
            // A non-blocking open for writing fails until a reader has the FIFO open, so polling
            // waits for the launcher without hanging.
            writer = ::open(go.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            return writer >= 0;
        },
        std::chrono::seconds(60)));
    EXPECT_EQ(::write(writer, "\n", 1), 1);
    ::close(writer);
    auto after = wait_for_exec(m_table, child.pid(), "after-exec");
    EXPECT_EQ(after.name, "after-exec");
    EXPECT_EQ(after.executable, target);
    // The start time survives exec, so the table cannot tell the two programs apart by pid and
    // start time alone.
    EXPECT_EQ(after.started, before.started);
}

TEST_F(LiveProcess, ListsAWindowsProgramUnderWineByItsOwnNameAndFile) {
    // Wine's loader as the executable, the Windows path as the first argument, a prefix of the
    // process's own: what a Windows game started through Wine looks like.
    const auto prefix = m_folder.path() / "prefix";
    const auto install = prefix / "drive_c" / "Program Files" / "Some Game";
    std::filesystem::create_directories(install);
    write_file(install / "Game.exe", "");
    std::filesystem::create_directories(prefix / "dosdevices");
    std::filesystem::create_directory_symlink("../drive_c", prefix / "dosdevices" / "c:");

    ChildProcess::Options options;
    // The executable is the sleep copy named wine64, a loader, while the first argument below is
    // the Windows path that should name the process.
    options.program = copy_sleep("wine64");
    options.environment = {{"WINEPREFIX", prefix.string()}};
    // The lower-case "program files" must resolve to "Program Files" on disk.
    ChildProcess child({R"(C:\program files\Some Game\Game.exe)", "60"}, options);
    const auto info = wait_for_exec(m_table, child.pid(), "Game.exe");
    EXPECT_EQ(info.executable,
              prefix / "dosdevices" / "c:" / "Program Files" / "Some Game" / "Game.exe");
    EXPECT_TRUE(std::filesystem::exists(info.executable));

    // The view is rebuilt from the listed process, finding the same prefix, so later Windows paths
    // map under its dosdevices.
    const WindowsFileView view = windows_file_view(info);
    EXPECT_EQ(view.drives, prefix / "dosdevices");
    EXPECT_EQ(local_file_path(view, R"(c:\PROGRAM FILES)"),
              prefix / "dosdevices" / "c:" / "Program Files");
}

TEST_F(LiveProcess, LeavesOutAChildThatHasEndedButIsNotYetReaped) {
    auto child = start(copy_sleep("Game"));
    const auto pid = static_cast<std::uint32_t>(child.pid());
    wait_for_exec(m_table, child.pid(), "Game");
    ASSERT_EQ(::kill(child.pid(), SIGTERM), 0);
    // Waits until it has ended and leaves it unreaped, a zombie, as a parent that does not
    // wait for its children would.
    siginfo_t ended{};
    // WNOWAIT waits for the end but leaves the child unreaped, a zombie still in /proc.
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child.pid()), &ended, WEXITED | WNOWAIT), 0);
    ASSERT_TRUE(std::filesystem::exists("/proc/" + std::to_string(pid))) << "already reaped";

    // Dropped because it has ended, even though /proc still shows it.
    EXPECT_EQ(m_table.list_processes().find(pid), nullptr);
}

TEST_F(LiveProcess, ListsItselfAndEndedChildrenLeave) {
    auto list = m_table.list_processes();
    const ProcessInfo* self = list.find(m_table.current_pid());
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(self->parent, static_cast<std::uint32_t>(::getppid()));
    // The table's executable for itself must match what the kernel's exe link says.
    EXPECT_EQ(self->executable, std::filesystem::read_symlink("/proc/self/exe"));

    auto child = start(copy_sleep("short-lived"));
    wait_for_exec(m_table, child.pid(), "short-lived");
    // The shared contract runs the same checks on every platform's table, ending the child through
    // stop().
    process_table_contract::expect_lists_itself_and_its_child_until_it_ends(
        m_table, static_cast<std::uint32_t>(child.pid()), [&] { child.stop(); });
}

}  // namespace
}  // namespace vantorel
