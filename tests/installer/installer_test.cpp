// The per-user installer (installer/vantorel.nsi) under Wine, packed around a stand-in program:
// installed silently where Windows keeps a user's programs, started again with the arguments
// the updater hands on, and removed by its uninstaller with the user's settings left in place.

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "fakes/file_bytes.hpp"
#include "installer/installer_fixture.hpp"

namespace vantorel {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::appears;
using testing::InstallerTest;
using testing::run;
using testing::uninstall_value;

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
