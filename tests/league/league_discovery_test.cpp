// Finding the client's lockfile on Linux, where the client runs under Wine: its install records
// and folders are Windows paths looked up in a Wine prefix laid out as Wine makes it.

#include "league/league_discovery.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/x_session.hpp"
#include "league/league_fixture.hpp"
#include "platform/linux/process_table_linux.hpp"

namespace vantorel {
namespace {

using testing::ChildProcess;
using testing::TempDir;
using testing::write_bytes;

ProcessInfo client_process(std::string name, std::filesystem::path executable = {}) {
    ProcessInfo process;
    process.pid = 77;
    process.name = std::move(name);
    process.executable = std::move(executable);
    return process;
}

TEST(LeagueDiscovery, ReadsNothingWhileNoClientRuns) {
    struct Case {
        const char* name;
        bool client;
    };
    const Case cases[] = {
        {"LeagueClientUx.exe", true},        {"leagueclientux.exe", true},
        {"LEAGUECLIENTUX.EXE", true},        {"LeagueClientUx", false},
        {"LeagueClient.exe", false},         {"LeagueClientUx.exe ", false},
        {"LeagueClientUxRender.exe", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessList processes;
        processes.processes = {ProcessInfo{1, 0, "init", "/sbin/init", 0},
                               client_process(c.name, "/nonexistent/LeagueClientUx.exe")};
        int views = 0;
        const FileViewOf view_of = [&views](const ProcessInfo&) {
            ++views;
            return WindowsFileView{};
        };
        EXPECT_EQ(find_lockfile(processes, view_of), std::nullopt);
        // The file view is where every file read begins: without a client it is never asked.
        EXPECT_EQ(views, c.client ? 1 : 0);
        EXPECT_EQ(find_league_client(processes) != nullptr, c.client);
    }
}

TEST(LeagueDiscovery, AnotherUsersProcessIsNeverTakenForTheClient) {
    TempDir folders;
    write_bytes(folders.path() / "theirs" / "lockfile", "LeagueClient:1:1111:theirs:https");
    write_bytes(folders.path() / "mine" / "lockfile", "LeagueClient:2:2222:mine:https");
    ProcessInfo theirs = client_process("LeagueClientUx.exe", folders.path() / "theirs" / "x.exe");
    theirs.other_user = true;
    const ProcessInfo mine =
        client_process("LeagueClientUx.exe", folders.path() / "mine" / "x.exe");
    const FileViewOf no_prefix = [](const ProcessInfo&) { return WindowsFileView{}; };

    ProcessList both;
    both.processes = {theirs, mine};
    EXPECT_EQ(find_lockfile(both, no_prefix), (LeagueConnection{"2222", "mine"}));

    ProcessList only_theirs;
    only_theirs.processes = {theirs};
    int views = 0;
    const FileViewOf counted = [&views](const ProcessInfo&) {
        ++views;
        return WindowsFileView{};
    };
    EXPECT_EQ(find_league_client(only_theirs), nullptr);
    EXPECT_EQ(find_lockfile(only_theirs, counted), std::nullopt);
    EXPECT_EQ(views, 0) << "nothing of theirs is read";
}

TEST(LeagueDiscovery, ReadsTheInstallRecordsLeniently) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::string> folders;
    };
    const Case cases[] = {
        {"league folders in byte order, as written",
         R"({"associated_client": {"D:/Games/League of Legends/": "x",
                                    "C:/Riot Games/LEAGUE OF LEGENDS/": 1,
                                    "C:/Riot Games/VALORANT/live/": "y"},
             "other": 5})",
         {"C:/Riot Games/LEAGUE OF LEGENDS/", "D:/Games/League of Legends/"}},
        {"a name that contains the words anywhere",
         R"json({"associated_client": {"E:/old league of legends (backup)": null}})json",
         {"E:/old league of legends (backup)"}},
        {"associated_client not an object",
         R"({"associated_client": ["C:/League of Legends"]})",
         {}},
        {"no associated_client", R"({"patchlines": {}})", {}},
        {"top level not an object", R"(["League of Legends"])", {}},
        {"not JSON", "{associated_client:", {}},
        {"empty", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(install_record_folders(c.text), c.folders);
    }
}

TEST(LeagueDiscovery, TakesTheFirstInstallPathLineOfTheProductSettings) {
    struct Case {
        const char* name;
        const char* text;
        std::optional<std::string> folder;
    };
    const Case cases[] = {
        {"indented and quoted",
         "product_install_root: \"D:/Riot Games\"\r\n  product_install_full_path: \"D:/Riot "
         "Games/League of Legends\"\r\nshortcut_name: League\r\n",
         "D:/Riot Games/League of Legends"},
        {"the first line counts",
         "product_install_full_path: C:/First\nproduct_install_full_path: C:/Second\n", "C:/First"},
        {"last line without a line break", "a: b\n\tproduct_install_full_path:C:/Games  ",
         "C:/Games"},
        {"every quote at the ends", "product_install_full_path: \"\"C:/Q\"\"\n", "C:/Q"},
        {"the key is case-sensitive", "Product_Install_Full_Path: C:/Games\n", std::nullopt},
        {"no such line", "product_install_root: C:/Games\n", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(product_settings_folder(c.text), c.folder);
    }
}

TEST(LeagueDiscovery, ReadsPortAndPasswordFromTheLockfile) {
    struct Case {
        const char* text;
        std::optional<LeagueConnection> connection;
    };
    const Case cases[] = {
        {"LeagueClient:12345:54321:pw:https\n", LeagueConnection{"54321", "pw"}},
        {"  LeagueClient:1:2:pw\r\n", LeagueConnection{"2", "pw"}},
        {"a:b:c:d:e:f", LeagueConnection{"c", "d"}},
        {"a:b:80@host.example:pw:https", LeagueConnection{"80@host.example", "pw"}},
        {"a:b::", LeagueConnection{"", ""}},
        {"a:b:c", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(lockfile_connection(c.text), c.connection);
    }
}

// A Wine prefix with the client's files where an installation puts them.
class LeaguePrefix : public ::testing::Test {
  protected:
    LeaguePrefix() {
        std::filesystem::create_directories(prefix() / "drive_c");
        std::filesystem::create_directories(m_root.path() / "games");
        std::filesystem::create_directories(prefix() / "dosdevices");
        std::filesystem::create_directory_symlink("../drive_c", prefix() / "dosdevices" / "c:");
        std::filesystem::create_directory_symlink(m_root.path() / "games",
                                                  prefix() / "dosdevices" / "d:");
    }

    std::filesystem::path prefix() const { return m_root.path() / "prefix"; }
    std::filesystem::path c_drive() const { return prefix() / "dosdevices" / "c:"; }
    std::filesystem::path d_drive() const { return prefix() / "dosdevices" / "d:"; }
    WindowsFileView view(std::optional<std::string> program_data = std::nullopt) const {
        return WindowsFileView{std::move(program_data), prefix() / "dosdevices"};
    }
    FileViewOf view_of() const {
        return [this](const ProcessInfo&) { return view(); };
    }

    void write_install_records(const std::filesystem::path& program_data) {
        write_bytes(program_data / "Riot Games" / "RiotClientInstalls.json",
                    R"({"associated_client": {"D:/League of Legends/": "",
                                             "C:/Riot Games/LEAGUE OF LEGENDS/": "",
                                             "C:/Riot Games/VALORANT/live/": ""}})");
    }
    void write_product_settings(const std::filesystem::path& program_data) {
        write_bytes(program_data / "Riot Games" / "Metadata" / "league_of_legends.live" /
                        "league_of_legends.live.product_settings.yaml",
                    "product_install_full_path: \"D:/PBE\"\n");
    }

    TempDir m_root;
};

TEST_F(LeaguePrefix, TriesTheFoldersInTheirOrder) {
    std::filesystem::create_directories(c_drive() / "Riot Games" / "League of Legends");
    write_install_records(c_drive() / "ProgramData");
    write_product_settings(c_drive() / "ProgramData");
    const auto executable = m_root.path() / "elsewhere" / "LeagueClientUx.exe";

    EXPECT_EQ(league_candidate_folders(client_process("LeagueClientUx.exe", executable), view()),
              (std::vector<std::filesystem::path>{
                  executable.parent_path(),
                  c_drive() / "Riot Games" / "League of Legends",
                  d_drive() / "League of Legends",
                  d_drive() / "PBE",
                  c_drive() / "Riot Games" / "League of Legends",
              }));
    EXPECT_EQ(league_candidate_folders(client_process("LeagueClientUx.exe"), view()).front(),
              c_drive() / "Riot Games" / "League of Legends")
        << "no executable path: the search goes on with the install records";
}

TEST_F(LeaguePrefix, LooksForTheRecordsInTheProgramDataTheClientWasGiven) {
    write_install_records(d_drive() / "Shared");
    const ProcessInfo client = client_process("LeagueClientUx.exe");
    const auto fixed = c_drive() / "Riot Games" / "League of Legends";
    EXPECT_EQ(league_candidate_folders(client, view("D:\\Shared")),
              (std::vector<std::filesystem::path>{c_drive() / "Riot Games" / "LEAGUE OF LEGENDS",
                                                  d_drive() / "League of Legends", fixed}));
    EXPECT_EQ(league_candidate_folders(client, view()), std::vector<std::filesystem::path>{fixed})
        << "without ProgramData the records are looked for under C:\\ProgramData";
    EXPECT_EQ(league_candidate_folders(client, WindowsFileView{}),
              std::vector<std::filesystem::path>{})
        << "without a prefix no Windows folder has a place";
}

TEST_F(LeaguePrefix, TheFirstReadableLockfileDecides) {
    const auto own_folder = m_root.path() / "client";
    const ProcessInfo client =
        client_process("LeagueClientUx.exe", own_folder / "LeagueClientUx.exe");
    ProcessList processes;
    processes.processes = {client};
    const auto fixed = c_drive() / "Riot Games" / "League of Legends";
    write_bytes(fixed / "lockfile", "LeagueClient:1:54321:good:https");

    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::optional<LeagueConnection> expected;
        // Whether the other places were looked at: a readable lockfile in the client's own
        // folder decides before the file view (and every file read it leads to) is asked for.
        bool looks_further;
    };
    const Case cases[] = {
        {"nothing in the own folder: the fixed folder", [] {}, LeagueConnection{"54321", "good"},
         true},
        {"a lockfile that is a folder is passed over",
         [&] { std::filesystem::create_directories(own_folder / "lockfile"); },
         LeagueConnection{"54321", "good"}, true},
        {"a lockfile that is not UTF-8 is passed over",
         [&] { write_bytes(own_folder / "lockfile", "LeagueClient:1:\xff\xfe:pw:https"); },
         LeagueConnection{"54321", "good"}, true},
        {"a short readable lockfile ends the search",
         [&] { write_bytes(own_folder / "lockfile", "a:b:c"); }, std::nullopt, false},
        {"a good own lockfile comes first",
         [&] { write_bytes(own_folder / "lockfile", "LeagueClient:1:1111:own:https"); },
         LeagueConnection{"1111", "own"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(own_folder);
        std::filesystem::create_directories(own_folder);
        c.arrange();
        int views = 0;
        const FileViewOf counted = [&](const ProcessInfo&) {
            ++views;
            return view();
        };
        EXPECT_EQ(find_lockfile(processes, counted), c.expected);
        EXPECT_EQ(views, c.looks_further ? 1 : 0);
    }
}

// The whole road on this system: a real process that looks like the client under Wine (Wine's
// loader as its executable, the Windows path as its first argument, a prefix of its own in
// its environment), read by the real process table, its lockfile found through the prefix's
// ProgramData and a second drive.
TEST_F(LeaguePrefix, FindsTheLockfileOfAClientRunningUnderWine) {
    const auto install = c_drive() / "Riot Games" / "League of Legends";
    write_bytes(install / "LeagueClientUx.exe", "");
    write_install_records(c_drive() / "ProgramData");
    write_bytes(d_drive() / "League of Legends" / "lockfile",
                "LeagueClientUx:9:50505:wine pw:https\n");

    const auto loader = m_root.path() / "wine64";
    std::filesystem::copy_file("/bin/sleep", loader);
    std::filesystem::permissions(loader, std::filesystem::perms::owner_all);
    ChildProcess::Options options;
    options.program = loader;
    options.environment = {{"WINEPREFIX", prefix().string()}, {"HOME", "/nonexistent"}};
    ChildProcess client({R"(C:\Riot Games\League of Legends\LeagueClientUx.exe)", "60"}, options);

    // Only this test's process: other tests may run clients of their own at the same time.
    LinuxProcessTable table;
    std::optional<LeagueConnection> found;
    testing::eventually([&] {
        const ProcessList all = table.list_processes();
        ProcessList mine;
        if (const ProcessInfo* process = all.find(static_cast<std::uint32_t>(client.pid()))) {
            mine.processes.push_back(*process);
        }
        found = find_lockfile(mine);
        return found.has_value();
    });
    EXPECT_EQ(found, (LeagueConnection{"50505", "wine pw"}));
}

// Wine shows a client's first argument as its Windows path, or as it was started: a Unix path,
// or a name or path relative to the folder it was started in. In each form the client's own
// folder, where its lockfile is, must be found. The install is on another drive than the fixed
// folder and no install record names it, so only the client's own folder leads to it.
TEST_F(LeaguePrefix, FindsTheLockfileBesideAClientStartedInEachFormWineShows) {
    const auto install = d_drive() / "Games" / "LoL";
    write_bytes(install / "LeagueClientUx.exe", "");
    write_bytes(install / "lockfile", "LeagueClientUx:9:50606:own folder:https\n");

    const auto loader = m_root.path() / "wine64-preloader";
    std::filesystem::copy_file("/bin/sleep", loader);
    std::filesystem::permissions(loader, std::filesystem::perms::owner_all);

    struct Case {
        const char* name;
        std::string first_argument;
        std::filesystem::path working_directory;
    };
    const Case cases[] = {
        {"a Windows path", R"(D:\Games\LoL\LeagueClientUx.exe)", m_root.path()},
        {"a Unix path", (install / "LeagueClientUx.exe").string(), m_root.path()},
        {"a bare name", "LeagueClientUx.exe", install},
        {"a relative path", R"(LoL\LeagueClientUx.exe)", install.parent_path()},
    };
    LinuxProcessTable table;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChildProcess::Options options;
        options.program = loader;
        options.working_directory = c.working_directory;
        options.environment = {{"WINEPREFIX", prefix().string()}, {"HOME", "/nonexistent"}};
        ChildProcess client({c.first_argument, "60"}, options);

        // Only this test's process: other tests may run clients of their own at the same time.
        std::optional<LeagueConnection> found;
        testing::eventually([&] {
            const ProcessList all = table.list_processes();
            ProcessList mine;
            if (const ProcessInfo* process = all.find(static_cast<std::uint32_t>(client.pid()))) {
                mine.processes.push_back(*process);
            }
            found = find_lockfile(mine);
            return found.has_value();
        });
        EXPECT_EQ(found, (LeagueConnection{"50606", "own folder"}));
    }
}

}  // namespace
}  // namespace vantorel
