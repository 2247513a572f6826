// The per-user installer (installer/vantorel.nsi) under Wine, packed around a stand-in program:
// installed silently where Windows keeps a user's programs, started again with the arguments
// the updater hands on, and removed by its uninstaller with the user's settings left in place.

#include <windows.h>
// After windows.h:
#include <shlobj.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "fakes/file_bytes.hpp"

namespace vantorel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const wchar_t* const uninstall_key =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vantorel";

fs::path known_folder(const KNOWNFOLDERID& id) {
    PWSTR path = nullptr;
    if (FAILED(SHGetKnownFolderPath(id, 0, nullptr, &path))) return {};
    fs::path folder(path);
    CoTaskMemFree(path);
    return folder;
}

fs::path own_folder() {
    std::wstring path(MAX_PATH, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), MAX_PATH));
    return fs::path(path).parent_path();
}

// Runs `program` with `arguments` and waits for it: its exit code, none when it did not start
// or did not end within a minute.
std::optional<DWORD> run(const fs::path& program, const std::wstring& arguments) {
    std::wstring line = L"\"" + program.wstring() + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        return std::nullopt;
    }
    CloseHandle(process.hThread);
    std::optional<DWORD> code;
    if (WaitForSingleObject(process.hProcess, 60'000) == WAIT_OBJECT_0) {
        DWORD exit_code = 0;
        if (GetExitCodeProcess(process.hProcess, &exit_code)) code = exit_code;
    }
    CloseHandle(process.hProcess);
    return code;
}

std::optional<std::wstring> uninstall_value(const wchar_t* name) {
    wchar_t value[1024];
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, uninstall_key, name, RRF_RT_REG_SZ, nullptr, value,
                     &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return std::wstring(value);
}

// Waits for a file that a started program writes; the bound only keeps a broken run from
// hanging.
bool appears(const fs::path& file) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!fs::exists(file)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

class InstallerTest : public ::testing::Test {
  protected:
    InstallerTest()
        : m_installer(own_folder() / "vantorel-stand-in-setup.exe"),
          m_folder(known_folder(FOLDERID_LocalAppData) / "Programs" / "Vantorel"),
          m_shortcut(known_folder(FOLDERID_Programs) / "Vantorel.lnk"),
          m_settings(known_folder(FOLDERID_RoamingAppData) / "com.vantorel.app" / "settings.json") {
        remove_install();
    }
    ~InstallerTest() override {
        remove_install();
        std::error_code ignored;
        fs::remove_all(m_settings.parent_path(), ignored);
    }

    // The uninstaller run where it is (_?=), so that it is done when it ends.
    std::optional<DWORD> uninstall() {
        return run(m_folder / "uninstall.exe", L"/S _?=" + m_folder.wstring());
    }

    void remove_install() {
        if (fs::exists(m_folder / "uninstall.exe")) uninstall();
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
        RegDeleteTreeW(HKEY_CURRENT_USER, uninstall_key);
    }

    fs::path m_installer;
    fs::path m_folder;
    fs::path m_shortcut;
    fs::path m_settings;
};

TEST_F(InstallerTest, InstallsForTheUserWithAStartMenuEntryAndAnUninstaller) {
    ASSERT_TRUE(fs::exists(m_installer)) << m_installer;
    ASSERT_EQ(run(m_installer, L"/S"), 0u);
    EXPECT_TRUE(fs::is_regular_file(m_folder / "vantorel.exe"));
    EXPECT_TRUE(fs::is_regular_file(m_folder / "uninstall.exe"));
    EXPECT_TRUE(fs::is_regular_file(m_shortcut));
    EXPECT_EQ(uninstall_value(L"InstallLocation"), m_folder.wstring());
    EXPECT_EQ(uninstall_value(L"DisplayName"), L"Vantorel");
    EXPECT_FALSE(fs::exists(m_folder / "vantorel.exe.started")) << "started without /RESTART";
}

TEST_F(InstallerTest, StartsTheInstalledProgramAgainWithTheArgumentsItHad) {
    ASSERT_EQ(run(m_installer, L"/S /RESTART -- --minimized \"two words\""), 0u);
    const fs::path started = m_folder / "vantorel.exe.started";
    ASSERT_TRUE(appears(started));
    const std::string line = testing::read_bytes(started);
    EXPECT_NE(line.find("vantorel.exe"), std::string::npos) << line;
    EXPECT_NE(line.find(" --minimized \"two words\""), std::string::npos) << line;
}

TEST_F(InstallerTest, UninstallerRemovesTheProgramAndLeavesTheSettings) {
    ASSERT_EQ(run(m_installer, L"/S"), 0u);
    ASSERT_TRUE(testing::write_bytes(m_settings, R"({"mode":"off"})"));
    ASSERT_EQ(uninstall(), 0u);
    EXPECT_FALSE(fs::exists(m_folder / "vantorel.exe"));
    EXPECT_FALSE(fs::exists(m_shortcut));
    EXPECT_EQ(uninstall_value(L"InstallLocation"), std::nullopt);
    EXPECT_EQ(testing::read_bytes(m_settings), R"({"mode":"off"})");
}

TEST_F(InstallerTest, AnUpdateWaitsForTheRunningProgramToEnd) {
    ASSERT_EQ(run(m_installer, L"/S"), 0u);
    // The installed program held open, as a running one is: its file cannot be replaced.
    HANDLE held = CreateFileW((m_folder / "vantorel.exe").c_str(), GENERIC_READ, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::thread release([held] {
        std::this_thread::sleep_for(1s);
        CloseHandle(held);
    });
    const auto result = run(m_installer, L"/S /RESTART");
    release.join();
    EXPECT_EQ(result, 0u);
    EXPECT_TRUE(appears(m_folder / "vantorel.exe.started"));
}

}  // namespace
}  // namespace vantorel
