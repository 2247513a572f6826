// The per-user installer (installer/vantorel.nsi) under Wine, packed around a stand-in program:
// installed silently into a folder of the case's own, started again with the arguments the
// updater hands on, and removed by its uninstaller with the user's settings left in place; and
// all of it while the program runs, as a tray program that starts with Windows usually does,
// with a copy from another folder running beside it, and with its file held by another program.
//
// What only a real Windows machine can show: the Apps list's entry as Settings draws it (its
// icon, publisher, version and size), the installer's own windows and finish page at every
// scale, the product's own names and default folder (the cases run a test build, whose names
// carry a suffix), a WebView2 data folder that a real runtime filled, and a program file held
// by antivirus or backup software rather than by a test.

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>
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
using testing::run_key;
using testing::StartedProcess;
using testing::uninstall_value;
using testing::WindowsProcess;

const std::wstring run_value_name(testing::installer_test_name);
const std::wstring branding = L"Vantorel " VANTOREL_INSTALLER_VERSION;

std::optional<DWORD> uninstall_number(const wchar_t* name) {
    DWORD value = 0;
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, testing::uninstall_key.c_str(), name, RRF_RT_REG_DWORD,
                     nullptr, &value, &size) != ERROR_SUCCESS) {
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

// The program's file held open by another program with the access `access`, as antivirus or
// backup software holds it, until the object goes or release() is called.
class HeldFile {
  public:
    HeldFile(const fs::path& file, DWORD access)
        : m_handle(CreateFileW(file.c_str(), access, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                               nullptr)) {}
    ~HeldFile() { release(); }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    bool held() const { return m_handle != INVALID_HANDLE_VALUE; }
    void release() {
        if (m_handle != INVALID_HANDLE_VALUE) CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
    }

  private:
    HANDLE m_handle;
};

TEST_F(InstallerTest, InstallsForTheUserWithAStartMenuEntryAndAnUninstaller) {
    ASSERT_TRUE(fs::exists(m_installer)) << m_installer;
    ASSERT_EQ(install(), 0u);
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

// The foot of every page named the build machine's NSIS package ("Nullsoft Install System
// v3.08-3+deb12u1"): it names the product and its version.
TEST_F(InstallerTest, ThePagesNameTheProductAndItsVersionNotTheToolThatBuiltThem) {
    {
        StartedProcess installer(m_installer, install_arguments(L""));
        const auto folder_page = dialog_showing(installer.pid(), L"Destination Folder");
        ASSERT_TRUE(folder_page) << "the installer did not show its folder page";
        EXPECT_NE(folder_page->texts.find(branding), std::wstring::npos)
            << narrow(folder_page->texts);
        EXPECT_EQ(folder_page->texts.find(L"Nullsoft"), std::wstring::npos)
            << narrow(folder_page->texts);
    }
    ASSERT_EQ(install(), 0u);
    StartedProcess uninstaller(m_folder / "uninstall.exe", L"_?=" + m_folder.wstring());
    const auto confirm_page =
        dialog_showing(uninstaller.pid(), L"Remove Vantorel from your computer.");
    ASSERT_TRUE(confirm_page) << "the uninstaller did not show its page";
    EXPECT_NE(confirm_page->texts.find(branding), std::wstring::npos)
        << narrow(confirm_page->texts);
    EXPECT_EQ(confirm_page->texts.find(L"Nullsoft"), std::wstring::npos)
        << narrow(confirm_page->texts);
}

// The space the folder page says the install takes, in kilobytes: "Space required: 312.0 KB"
// or "1.4 MB"; none when the page says no size.
std::optional<double> space_required_kilobytes(const std::wstring& texts) {
    const std::wstring label = L"Space required: ";
    const std::size_t at = texts.find(label);
    if (at == std::wstring::npos) return std::nullopt;
    std::wistringstream said(texts.substr(at + label.size()));
    double number = 0;
    std::wstring unit;
    if (!(said >> number >> unit)) return std::nullopt;
    if (unit == L"KB") return number;
    if (unit == L"MB") return number * 1024;
    if (unit == L"GB") return number * 1024 * 1024;
    return std::nullopt;
}

// The folder page said "Space required: 0.0 KB": NSIS sizes a section by its File commands,
// and the program is put in place by a function. It gives the program's size.
TEST_F(InstallerTest, TheFolderPageGivesTheSpaceTheProgramTakes) {
    const double program_kilobytes = std::ceil(
        static_cast<double>(fs::file_size(testing::own_folder() / "stand-in-0.1.5.exe")) / 1024);
    StartedProcess installer(m_installer, install_arguments(L""));
    const auto folder_page = dialog_showing(installer.pid(), L"Space required: ");
    ASSERT_TRUE(folder_page) << "the installer did not show its folder page with the space";
    const auto shown = space_required_kilobytes(folder_page->texts);
    ASSERT_TRUE(shown) << narrow(folder_page->texts);
    // Said to the nearest tenth of its unit ("2.4 MB" for 2428 KB).
    const double unit = *shown >= 1024 ? 1024 : 1;
    EXPECT_NEAR(*shown, program_kilobytes, unit / 20 + 0.001) << narrow(folder_page->texts);
}

// The finish page showed the packager's stock picture beside its text: it shows the
// program's own, which the build draws from the application's icon. (Its look at every
// scale only a real Windows machine shows.)
TEST_F(InstallerTest, TheFinishPageShowsTheProgramsOwnPicture) {
    // The installer unpacks the picture into a folder of its own in the temporary folder while
    // the page shows: a temporary folder of the case's own.
    testing::TempDir temporary;
    testing::EnvironmentSetting tmp(L"TMP", temporary.path().wstring());
    testing::EnvironmentSetting temp(L"TEMP", temporary.path().wstring());
    StartedProcess installer(m_installer, install_arguments(L""));
    const auto folder_page = dialog_showing(installer.pid(), L"Destination Folder");
    ASSERT_TRUE(folder_page) << "the installer did not show its folder page";
    // "Install".
    PostMessageW(folder_page->window, WM_COMMAND, IDOK, 0);
    const auto finish = dialog_showing(installer.pid(), L"Run Vantorel");
    ASSERT_TRUE(finish) << "no finish page";

    std::vector<fs::path> pictures;
    for (const auto& entry : fs::recursive_directory_iterator(temporary.path())) {
        if (entry.path().filename() == "modern-wizard.bmp") pictures.push_back(entry.path());
    }
    ASSERT_EQ(pictures.size(), 1u) << "the finish page's picture was not unpacked";
    const std::string ours =
        testing::read_bytes(testing::own_folder() / VANTOREL_SIDE_PICTURE_FROM_TESTS);
    ASSERT_FALSE(ours.empty());
    EXPECT_TRUE(testing::read_bytes(pictures.front()) == ours)
        << "the finish page shows another picture than the program's own";
    // The page's picture control holds a picture.
    bool shows_picture = false;
    EnumChildWindows(
        finish->window,
        [](HWND child, LPARAM found) -> BOOL {
            const auto style = static_cast<DWORD>(GetWindowLongPtrW(child, GWL_STYLE));
            if ((style & SS_TYPEMASK) == SS_BITMAP && IsWindowVisible(child) &&
                SendMessageW(child, STM_GETIMAGE, IMAGE_BITMAP, 0) != 0) {
                *reinterpret_cast<bool*>(found) = true;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&shows_picture));
    EXPECT_TRUE(shows_picture);

    // "Finish".
    PostMessageW(finish->window, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(installer.exit_code(30s), 0u);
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
    ASSERT_EQ(install(), 0u);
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

// Held for writing, the program's file can neither be replaced nor started: once the hold
// ends, the update is put in place and the new version starts, instead of nothing at all.
TEST_F(InstallerTest, AnUpdateWhoseProgramIsHeldForWritingStartsTheProgramOnceTheHoldEnds) {
    ASSERT_EQ(install(), 0u);
    HeldFile held(m_folder / "vantorel.exe", GENERIC_READ | GENERIC_WRITE);
    ASSERT_TRUE(held.held());
    // No wait for the program to end: the hold outlasts it at the first try. The start is
    // tried for far longer than the hold lasts.
    testing::EnvironmentSetting wait(L"VANTOREL_INSTALLER_TEST_WAIT_MS", L"0");
    testing::EnvironmentSetting start(L"VANTOREL_INSTALLER_TEST_START_MS", L"120000");
    const fs::path beside = m_folder / "vantorel-update.exe";
    fs::copy_file(testing::own_folder() / "stand-in-0.2.0-setup.exe", beside);
    StartedProcess update(beside, L"/S /RESTART -- --minimized");
    ASSERT_TRUE(update.started());
    // The hold ends a while after the installer has found it: whenever that is, the new
    // version has to run in the end, so the moment decides nothing.
    EXPECT_EQ(update.exit_code(2s), std::nullopt) << "it gave up while the file was held";
    EXPECT_FALSE(fs::exists(m_folder / "vantorel.exe.started"));
    held.release();

    EXPECT_EQ(update.exit_code(120s), 0u);
    const fs::path started = m_folder / "vantorel.exe.started";
    ASSERT_TRUE(appears(started)) << "nothing was started";
    const std::string line = testing::read_bytes(started);
    EXPECT_EQ(line.substr(0, 6), "0.2.0\n") << line;
    EXPECT_NE(line.find(" --minimized"), std::string::npos) << line;
}

// Held for writing past the installer's bound: a message box, shown although the installer
// runs silently, names the file that could not be started.
TEST_F(InstallerTest, AnUpdateWhoseProgramStaysHeldForWritingNamesTheFileInAMessageBox) {
    ASSERT_EQ(install(), 0u);
    HeldFile held(m_folder / "vantorel.exe", GENERIC_READ | GENERIC_WRITE);
    ASSERT_TRUE(held.held());
    testing::EnvironmentSetting wait(L"VANTOREL_INSTALLER_TEST_WAIT_MS", L"0");
    testing::EnvironmentSetting start(L"VANTOREL_INSTALLER_TEST_START_MS", L"2000");
    const fs::path beside = m_folder / "vantorel-update.exe";
    fs::copy_file(testing::own_folder() / "stand-in-0.2.0-setup.exe", beside);
    StartedProcess update(beside, L"/S /RESTART -- --minimized");
    ASSERT_TRUE(update.started());

    const auto box = dialog_showing(update.pid(), L"could not be updated or started");
    ASSERT_TRUE(box) << "nothing was said";
    EXPECT_NE(box->texts.find((m_folder / "vantorel.exe").wstring()), std::wstring::npos)
        << narrow(box->texts);
    EXPECT_FALSE(fs::exists(m_folder / "vantorel.exe.started"));
    PostMessageW(box->window, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(update.exit_code(30s), 2u);
    EXPECT_FALSE(fs::exists(m_folder / "vantorel.exe.started"));
}

// A copy moved elsewhere that updates itself: that copy is replaced, and the registered install
// (the Start menu's, the Apps list's) is left as it was.
TEST_F(InstallerTest, AnUpdateReplacesTheCopyItLiesBesideAndNotTheRegisteredOne) {
    ASSERT_EQ(install(), 0u);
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
    ASSERT_EQ(install(), 0u);
    ASSERT_TRUE(testing::write_bytes(m_settings, R"({"mode":"off"})"));
    ASSERT_EQ(uninstall(), 0u);
    EXPECT_FALSE(fs::exists(m_folder / "vantorel.exe"));
    EXPECT_FALSE(fs::exists(m_shortcut));
    EXPECT_EQ(uninstall_value(L"InstallLocation"), std::nullopt);
    EXPECT_EQ(testing::read_bytes(m_settings), R"({"mode":"off"})");
}

// The web view keeps its data (large with a real runtime) in the local application data folder
// under the program's identifier; it was left behind.
TEST_F(InstallerTest, UninstallerRemovesTheWebViewsDataFolderAndKeepsTheSettings) {
    ASSERT_EQ(install(), 0u);
    ASSERT_TRUE(testing::write_bytes(m_settings, R"({"mode":"off"})"));
    ASSERT_TRUE(testing::write_bytes(m_webview_data / "EBWebView" / "Local State", "{}"));
    ASSERT_TRUE(testing::write_bytes(m_webview_data / "EBWebView" / "Default" / "Cookies", "x"));
    ASSERT_EQ(uninstall(), 0u);
    EXPECT_FALSE(fs::exists(m_webview_data));
    EXPECT_FALSE(fs::exists(m_webview_data.parent_path())) << "an empty folder was left";
    EXPECT_EQ(testing::read_bytes(m_settings), R"({"mode":"off"})");
}

// The program runs in the tray, as it usually does: installing and uninstalling ask it to quit
// and go on once it has; one that does not end leaves everything as it was.
class RunningProgramTest : public InstallerTest {
  protected:
    void SetUp() override {
        InstallerTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_EQ(install(), 0u);
        set_run_value(m_folder / "vantorel.exe");
    }

    void TearDown() override {
        m_running.stop();
        m_copy_running.stop();
    }

    void start(const std::string& how) {
        m_running = WindowsProcess(m_folder / "vantorel.exe", {how});
        ASSERT_TRUE(appears(m_folder / "vantorel.exe.started")) << "the program did not start";
        fs::remove(m_folder / "vantorel.exe.started");
    }

    // A copy of the installed program in another folder (a portable one), running.
    void start_copy() {
        fs::copy_file(m_folder / "vantorel.exe", m_copy.path() / "vantorel.exe");
        m_copy_running = WindowsProcess(m_copy.path() / "vantorel.exe", {"--running"});
        ASSERT_TRUE(appears(m_copy.path() / "vantorel.exe.started")) << "the copy did not start";
    }

    // Start with Windows as the program writes it.
    static void set_run_value(const fs::path& program) {
        const std::wstring entry = L"\"" + program.wstring() + L"\" --minimized";
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, run_key, run_value_name.c_str(), REG_SZ,
                                  entry.c_str(),
                                  static_cast<DWORD>((entry.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }

    static std::optional<std::wstring> run_value() {
        return testing::registry_text(run_key, run_value_name.c_str());
    }

    static bool run_value_kept() { return run_value().has_value(); }

    WindowsProcess m_running;
    testing::TempDir m_copy;
    WindowsProcess m_copy_running;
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

// The one Vantorel that runs may be a portable copy from another folder, started with Windows:
// uninstalling this install closes it not, and its start-with-Windows value and the web view's
// data it uses stay.
TEST_F(RunningProgramTest, UninstallerLeavesACopyFromAnotherFolderRunningWithItsRunValue) {
    start_copy();
    set_run_value(m_copy.path() / "vantorel.exe");
    ASSERT_TRUE(testing::write_bytes(m_webview_data / "EBWebView" / "Local State", "{}"));
    EXPECT_EQ(uninstall(), 0u);
    EXPECT_FALSE(fs::exists(m_folder / "vantorel.exe"));
    EXPECT_EQ(uninstall_value(L"InstallLocation"), std::nullopt);
    EXPECT_TRUE(m_copy_running.running()) << "the copy from another folder was closed";
    EXPECT_EQ(run_value(), L"\"" + (m_copy.path() / "vantorel.exe").wstring() + L"\" --minimized");
    EXPECT_TRUE(fs::exists(m_webview_data / "EBWebView" / "Local State"))
        << "removed while the running copy uses it";
}

TEST_F(RunningProgramTest, InstallingOverItClosesItAndInstallsTheNewVersion) {
    start("--running");
    EXPECT_EQ(install(testing::own_folder() / "stand-in-0.2.0-setup.exe"), 0u);
    EXPECT_EQ(m_running.exit_code(30s), 0u) << "it was asked to quit, not ended";
    EXPECT_EQ(testing::read_bytes(m_folder / "vantorel.exe"),
              testing::read_bytes(testing::own_folder() / "stand-in-0.2.0.exe"));
}

TEST_F(RunningProgramTest, InstallingLeavesACopyFromAnotherFolderRunning) {
    start_copy();
    EXPECT_EQ(install(testing::own_folder() / "stand-in-0.2.0-setup.exe"), 0u);
    EXPECT_EQ(testing::read_bytes(m_folder / "vantorel.exe"),
              testing::read_bytes(testing::own_folder() / "stand-in-0.2.0.exe"));
    EXPECT_TRUE(m_copy_running.running()) << "the copy from another folder was closed";
}

// Installed by hand: the installer says plainly that Vantorel is running and offers to close it;
// once it has, it installs, and its finish page starts the new version.
TEST_F(RunningProgramTest, InstallingByHandSaysItRunsOffersToCloseItAndRunsTheNewOneAtTheEnd) {
    start("--running");
    StartedProcess installer(testing::own_folder() / "stand-in-0.2.0-setup.exe",
                             install_arguments(L""));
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
    EXPECT_EQ(install(testing::own_folder() / "stand-in-0.2.0-setup.exe"), 2u);
    EXPECT_TRUE(m_running.running());
    EXPECT_EQ(testing::read_bytes(m_folder / "vantorel.exe"), installed);
}

}  // namespace
}  // namespace vantorel
