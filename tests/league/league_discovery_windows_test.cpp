// Finding the client's lockfile on Windows, where its folders are where its paths say and
// ProgramData is this program's own variable.

#include "league/league_discovery.hpp"

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "fakes/file_bytes.hpp"
#include "fakes/temp_dir.hpp"
#include "platform/windows/win32_windows.hpp"

namespace vantorel {
namespace {

using testing::TempDir;
using testing::write_bytes;

std::string utf8_of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Sets the process's ProgramData variable and checks what windows_file_view reads from it. A lone
// high surrogate cannot become UTF-8, so that value, like an unset variable, gives no folder.
TEST(WindowsLeagueDiscovery, TakesProgramDataFromTheEnvironment) {
    SetEnvironmentVariableW(L"ProgramData", L"D:\\Shared \u0110ata");
    EXPECT_EQ(windows_file_view(ProcessInfo{}).program_data, "D:\\Shared \u0110ata");
    SetEnvironmentVariableW(L"ProgramData", L"C:\\Bad\xD800");
    EXPECT_EQ(windows_file_view(ProcessInfo{}).program_data, std::nullopt) << "not valid Unicode";
    SetEnvironmentVariableW(L"ProgramData", nullptr);
    EXPECT_EQ(windows_file_view(ProcessInfo{}).program_data, std::nullopt);
    // Sets the variable back to a usual value, so later tests in the same process do not find it
    // unset or broken.
    SetEnvironmentVariableW(L"ProgramData", L"C:\\ProgramData");
}

// The records file under ProgramData names the install folder, and the lockfile is there. The
// client's executable sits in another folder, so only the records can lead to the lockfile.
TEST(WindowsLeagueDiscovery, FindsTheLockfileThroughTheInstallRecords) {
    TempDir root;
    // A folder name outside ASCII, as a user's own drive layout may have.
    const auto install = root.path() / u8"Igre \u0110" / "League of Legends";
    const auto program_data = root.path() / "ProgramData";
    // The records map each install path, with a trailing "/", to an empty value. The discovery
    // takes the key as the folder.
    const nlohmann::json records{{"associated_client", {{utf8_of(install) + "/", ""}}}};
    write_bytes(program_data / "Riot Games" / "RiotClientInstalls.json", records.dump());
    write_bytes(install / "lockfile", "LeagueClient:1:50123:pw:https\r\n");

    ProcessInfo client;
    client.pid = 5;
    client.name = "LeagueClientUx.exe";
    // The executable is in a folder with no lockfile, so the first candidate is searched and
    // fails.
    client.executable = root.path() / "elsewhere" / "LeagueClientUx.exe";
    ProcessList processes;
    processes.processes = {client};
    // Every process gets the same view: the temporary ProgramData and no further fields.
    const FileViewOf view_of = [&](const ProcessInfo&) {
        return WindowsFileView{utf8_of(program_data), {}};
    };

    const auto folders = league_candidate_folders(client, view_of(client));
    // Three candidates in order: the executable's folder, each install path from the records, and
    // the fixed default folder.
    ASSERT_EQ(folders.size(), 3u);
    EXPECT_EQ(folders[0], client.executable.parent_path());
    // As written in the records, trailing separator included.
    EXPECT_EQ(folders[1], install / "");
    // The default folder does not depend on ProgramData.
    EXPECT_EQ(folders[2], std::filesystem::path("C:\\Riot Games\\League of Legends"));
    // The port and the password are the third and fourth colon-separated fields of the lockfile.
    // Here they are "50123" and "pw".
    EXPECT_EQ(find_lockfile(processes, view_of), (LeagueConnection{"50123", "pw"}));
}

}  // namespace
}  // namespace vantorel
