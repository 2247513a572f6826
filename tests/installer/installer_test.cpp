// The per-user installer (installer/vantorel.nsi) under Wine, packed around a stand-in program:
// installed silently where Windows keeps a user's programs, started again with the arguments
// the updater hands on, and removed by its uninstaller with the user's settings left in place;
// and all of it while the program runs, as a tray program that starts with Windows usually does.
//
// What only a real Windows machine can show: the Apps list's entry as Settings draws it (its
// icon, publisher, version and size), the installer's own windows and finish page at every
// scale, and a program file held by antivirus or backup software rather than by a test.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fakes/file_bytes.hpp"
#include "fakes/temp_dir.hpp"
#include "fakes/windows_process.hpp"
#include "installer/installer_fixture.hpp"
#include "platform/windows/utf16_windows.hpp"

namespace vantorel {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::appears;
using testing::InstallerTest;
using testing::run;
using testing::uninstall_value;
using testing::WindowsProcess;

constexpr const wchar_t* run_key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

std::optional<DWORD> uninstall_number(const wchar_t* name) {
    DWORD value = 0;
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, testing::uninstall_key, name, RRF_RT_REG_DWORD, nullptr,
                     &value, &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return value;
}

// The images of an icon file, each as its bytes.
std::set<std::string> icon_file_images(const fs::path& file) {
    const std::string bytes = testing::read_bytes(file);
    const auto number = [&](std::size_t at, int size) {
        std::uint32_t value = 0;
        for (int i = size - 1; i >= 0; --i) {
            value = (value << 8) | static_cast<unsigned char>(bytes.at(at + i));
        }
        return value;
    };
    std::set<std::string> images;
    const std::uint32_t count = number(4, 2);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t entry = 6 + 16 * i;
        images.insert(bytes.substr(number(entry + 12, 4), number(entry + 8, 4)));
    }
    return images;
}

// The icon images among a program's resources.
std::set<std::string> resource_icon_images(const fs::path& program) {
    std::set<std::string> images;
    HMODULE module = LoadLibraryExW(program.c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (module == nullptr) return images;
    EnumResourceNamesW(
        module, RT_ICON,
        [](HMODULE from, LPCWSTR type, LPWSTR name, LONG_PTR found) -> BOOL {
            HRSRC resource = FindResourceW(from, name, type);
            const auto* data = static_cast<const char*>(LockResource(LoadResource(from, resource)));
            reinterpret_cast<std::set<std::string>*>(found)->insert(
                std::string(data, SizeofResource(from, resource)));
            return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&images));
    FreeLibrary(module);
    return images;
}

TEST_F(InstallerTest, InstallsForTheUserWithAStartMenuEntryAndAnUninstaller) {
    ASSERT_TRUE(fs::exists(m_installer)) << m_installer;
    ASSERT_EQ(run(m_installer, L"/S"), 0u);
    EXPECT_TRUE(fs::is_regular_file(m_folder / "vantorel.exe"));
    EXPECT_TRUE(fs::is_regular_file(m_folder / "uninstall.exe"));
    EXPECT_TRUE(fs::is_regular_file(m_shortcut));
    EXPECT_EQ(uninstall_value(L"InstallLocation"), m_folder.wstring());
    EXPECT_FALSE(fs::exists(m_folder / "vantorel.exe.started")) << "started without /RESTART";

    // The Apps list's entry.
    EXPECT_EQ(uninstall_value(L"DisplayName"), L"Vantorel");
    EXPECT_EQ(uninstall_value(L"DisplayVersion"), L"0.1.5");
    EXPECT_EQ(uninstall_value(L"Publisher"), L"The Vantorel developers");
    EXPECT_EQ(uninstall_value(L"DisplayIcon"), (m_folder / "vantorel.exe").wstring());
    const std::uint64_t kilobytes =
        (fs::file_size(m_folder / "vantorel.exe") + fs::file_size(m_folder / "uninstall.exe")) /
        1024;
    const auto size = uninstall_number(L"EstimatedSize");
    ASSERT_TRUE(size);
    EXPECT_GE(*size + 1, kilobytes) << "in kilobytes";
    EXPECT_LE(*size, kilobytes + 1);
}

TEST_F(InstallerTest, InstallerShowsTheApplicationsIcon) {
    const auto images = icon_file_images(testing::own_folder() / VANTOREL_ICON_FROM_TESTS);
    ASSERT_FALSE(images.empty());
    const auto carried = resource_icon_images(m_installer);
    for (const auto& image : images) {
        EXPECT_TRUE(carried.contains(image)) << "an image of " << image.size() << " bytes";
    }
}

TEST_F(InstallerTest, AnUpdateStartsTheProgramAgainWithTheArgumentsItHad) {
    ASSERT_EQ(run_update(m_installer, m_folder, L" -- --minimized \"two words\""), 0u);
    const fs::path started = m_folder / "vantorel.exe.started";
    ASSERT_TRUE(appears(started));
    const std::string line = testing::read_bytes(started);
    EXPECT_NE(line.find("vantorel.exe"), std::string::npos) << line;
    EXPECT_NE(line.find(" --minimized \"two words\""), std::string::npos) << line;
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
    const auto result = run_update(m_installer, m_folder);
    release.join();
    EXPECT_EQ(result, 0u);
    EXPECT_TRUE(appears(m_folder / "vantorel.exe.started"));
}

// A copy moved elsewhere that updates itself: that copy is replaced, and the registered install
// (the Start menu's, the Apps list's) is left as it was.
TEST_F(InstallerTest, AnUpdateReplacesTheCopyItLiesBesideAndNotTheRegisteredOne) {
    ASSERT_EQ(run(m_installer, L"/S"), 0u);
    const std::string registered = testing::read_bytes(m_folder / "vantorel.exe");
    testing::TempDir moved;
    fs::copy_file(m_folder / "vantorel.exe", moved.path() / "vantorel.exe");

    ASSERT_EQ(run_update(testing::own_folder() / "stand-in-0.2.0-setup.exe", moved.path(),
                         L" -- --minimized"),
              0u);
    const fs::path started = moved.path() / "vantorel.exe.started";
    ASSERT_TRUE(appears(started));
    EXPECT_EQ(testing::read_bytes(started).substr(0, 6), "0.2.0\n");
    EXPECT_EQ(testing::read_bytes(m_folder / "vantorel.exe"), registered);
    EXPECT_EQ(uninstall_value(L"InstallLocation"), m_folder.wstring());
    EXPECT_FALSE(fs::exists(moved.path() / "uninstall.exe"));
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

// The program runs in the tray, as it usually does: installing and uninstalling ask it to quit
// and go on once it has; one that does not end leaves everything as it was.
class RunningProgramTest : public InstallerTest {
  protected:
    void SetUp() override {
        ASSERT_EQ(run(m_installer, L"/S"), 0u);
        const std::wstring entry = L"\"" + (m_folder / "vantorel.exe").wstring() + L"\"";
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, run_key, L"Vantorel", REG_SZ, entry.c_str(),
                                  static_cast<DWORD>((entry.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }

    void TearDown() override { m_running.stop(); }

    void start(const std::string& how) {
        m_running = WindowsProcess(m_folder / "vantorel.exe", {how});
        ASSERT_TRUE(appears(m_folder / "vantorel.exe.started")) << "the program did not start";
        fs::remove(m_folder / "vantorel.exe.started");
    }

    static bool run_value_kept() {
        return RegGetValueW(HKEY_CURRENT_USER, run_key, L"Vantorel", RRF_RT_REG_SZ, nullptr,
                            nullptr, nullptr) == ERROR_SUCCESS;
    }

    WindowsProcess m_running;
};

TEST_F(RunningProgramTest, UninstallerClosesTheProgramAndRemovesIt) {
    start("--running");
    EXPECT_EQ(uninstall(), 0u);
    EXPECT_EQ(m_running.exit_code(30s), 0u) << "it was asked to quit, not ended";
    EXPECT_FALSE(fs::exists(m_folder / "vantorel.exe"));
    EXPECT_FALSE(fs::exists(m_shortcut));
    EXPECT_EQ(uninstall_value(L"InstallLocation"), std::nullopt);
    EXPECT_FALSE(run_value_kept());
}

TEST_F(RunningProgramTest, UninstallerRemovesNothingWhileTheProgramWillNotEnd) {
    start("--stubborn");
    EXPECT_EQ(uninstall(), 2u);
    EXPECT_TRUE(m_running.running());
    EXPECT_TRUE(fs::exists(m_folder / "vantorel.exe"));
    EXPECT_TRUE(fs::exists(m_folder / "uninstall.exe"));
    EXPECT_TRUE(fs::exists(m_shortcut));
    EXPECT_EQ(uninstall_value(L"InstallLocation"), m_folder.wstring());
    EXPECT_TRUE(run_value_kept());
    // Once it has gone, the uninstaller works.
    m_running.stop();
    EXPECT_EQ(uninstall(), 0u);
    EXPECT_FALSE(fs::exists(m_folder / "vantorel.exe"));
}

TEST_F(RunningProgramTest, InstallingOverItClosesItAndInstallsTheNewVersion) {
    start("--running");
    EXPECT_EQ(run(testing::own_folder() / "stand-in-0.2.0-setup.exe", L"/S"), 0u);
    EXPECT_EQ(m_running.exit_code(30s), 0u) << "it was asked to quit, not ended";
    EXPECT_EQ(testing::read_bytes(m_folder / "vantorel.exe"),
              testing::read_bytes(testing::own_folder() / "stand-in-0.2.0.exe"));
}

// The installer's windows as a person sees them: the top-level dialogs of its process, each
// with the texts of its controls.
struct ShownDialog {
    HWND window = nullptr;
    std::wstring texts;
};

std::vector<ShownDialog> dialogs_of(DWORD pid) {
    std::vector<ShownDialog> dialogs;
    for (HWND window : testing::windows_of(pid, L"#32770")) {
        if (!IsWindowVisible(window)) continue;
        ShownDialog dialog{window, {}};
        EnumChildWindows(
            window,
            [](HWND child, LPARAM texts) -> BOOL {
                wchar_t text[512] = {};
                GetWindowTextW(child, text, 512);
                *reinterpret_cast<std::wstring*>(texts) += std::wstring(text) + L"\n";
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&dialog.texts));
        dialogs.push_back(std::move(dialog));
    }
    return dialogs;
}

// The dialog of `pid` that shows `text`, once it does; none after a minute.
std::optional<ShownDialog> dialog_showing(DWORD pid, const std::wstring& text) {
    std::optional<ShownDialog> shown;
    testing::eventually([&] {
        for (auto& dialog : dialogs_of(pid)) {
            if (dialog.texts.find(text) != std::wstring::npos) shown = std::move(dialog);
        }
        return shown.has_value();
    });
    return shown;
}

// Installed by hand: the installer says plainly that Vantorel is running and offers to close it;
// once it has, it installs, and its finish page starts the new version.
TEST_F(RunningProgramTest, InstallingByHandSaysItRunsOffersToCloseItAndRunsTheNewOneAtTheEnd) {
    start("--running");
    WindowsProcess installer(testing::own_folder() / "stand-in-0.2.0-setup.exe", {});
    const auto folder_page = dialog_showing(installer.pid(), L"Destination Folder");
    ASSERT_TRUE(folder_page) << "the installer did not show its folder page";
    // "Install".
    PostMessageW(folder_page->window, WM_COMMAND, IDOK, 0);

    const auto question = dialog_showing(installer.pid(), L"Vantorel is running.");
    ASSERT_TRUE(question) << "the installer did not say that Vantorel runs";
    EXPECT_NE(question->texts.find(L"Close Vantorel and go on?"), std::wstring::npos)
        << narrow(question->texts);
    EXPECT_TRUE(m_running.running()) << "closed before the user agreed";
    PostMessageW(question->window, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(m_running.exit_code(30s), 0u) << "it was asked to quit, not ended";

    const auto finish = dialog_showing(installer.pid(), L"Run Vantorel");
    ASSERT_TRUE(finish) << "no finish page offering to run Vantorel";
    // "Finish", with "Run Vantorel" ticked as it comes.
    PostMessageW(finish->window, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(installer.exit_code(30s), 0u);
    const fs::path started = m_folder / "vantorel.exe.started";
    ASSERT_TRUE(appears(started)) << "Vantorel was not run";
    EXPECT_EQ(testing::read_bytes(started).substr(0, 6), "0.2.0\n");
}

TEST_F(RunningProgramTest, InstallingOverOneThatWillNotEndChangesNothing) {
    start("--stubborn");
    const std::string installed = testing::read_bytes(m_folder / "vantorel.exe");
    EXPECT_EQ(run(testing::own_folder() / "stand-in-0.2.0-setup.exe", L"/S"), 2u);
    EXPECT_TRUE(m_running.running());
    EXPECT_EQ(testing::read_bytes(m_folder / "vantorel.exe"), installed);
}

}  // namespace
}  // namespace vantorel
