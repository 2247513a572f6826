#pragma once
// The installer's tests' fixture. The installers under test are test builds (see
// tests/installer/CMakeLists.txt): every name they write or look for carries the tests' own
// suffix: the Apps list's key, the Start menu entry, the start-with-Windows value, the
// program's identifier and so its single-instance window and its data folders. Each case
// installs into a temporary folder of its own (/D=) and removes what the test build wrote, before
// and after. The user's own Vantorel (its install, its Apps list entry, its settings, a copy of
// it that runs) is never read, closed or removed: a case that could not keep to that is refused
// with the reason, not run.

#include <windows.h>
// After windows.h:
#include <shlobj.h>

#include <gtest/gtest.h>

#include "fakes/temp_dir.hpp"
#include "platform/windows/utf16_windows.hpp"
#include "wine/desktop.hpp"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace vantorel::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The test build's names, and what it must never be named like: the product's own.
inline constexpr std::wstring_view installer_test_name = L"" VANTOREL_INSTALLER_TEST_NAME;
inline constexpr std::string_view installer_test_identifier = VANTOREL_INSTALLER_TEST_IDENTIFIER;
static_assert(installer_test_name != L"Vantorel" && installer_test_identifier != "com.vantorel.app",
              "the installer's tests need names of their own");

inline const std::wstring uninstall_key =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" +
    std::wstring(installer_test_name);
inline constexpr const wchar_t* run_key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

inline fs::path known_folder(const KNOWNFOLDERID& id) {
    PWSTR path = nullptr;
    if (FAILED(SHGetKnownFolderPath(id, 0, nullptr, &path))) return {};
    fs::path folder(path);
    CoTaskMemFree(path);
    return folder;
}

inline fs::path own_folder() {
    std::wstring path(MAX_PATH, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), MAX_PATH));
    return fs::path(path).parent_path();
}

// A process started with `arguments` as written (an installer's "/D=" is never quoted, also
// when the folder has a space), ended by its own handle at the latest when the object goes.
class StartedProcess {
  public:
    StartedProcess(const fs::path& program, const std::wstring& arguments) {
        std::wstring line = L"\"" + program.wstring() + L"\" " + arguments;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        if (CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                           nullptr, &startup, &process)) {
            CloseHandle(process.hThread);
            m_process = process.hProcess;
            m_pid = process.dwProcessId;
        }
    }
    ~StartedProcess() {
        if (m_process == nullptr) return;
        if (WaitForSingleObject(m_process, 0) == WAIT_TIMEOUT) TerminateProcess(m_process, 1);
        WaitForSingleObject(m_process, 10'000);
        CloseHandle(m_process);
    }
    StartedProcess(const StartedProcess&) = delete;
    StartedProcess& operator=(const StartedProcess&) = delete;

    bool started() const { return m_process != nullptr; }
    DWORD pid() const { return m_pid; }

    // The exit code once it has ended, waiting up to `limit`; none while it runs.
    std::optional<DWORD> exit_code(std::chrono::milliseconds limit) const {
        if (m_process == nullptr ||
            WaitForSingleObject(m_process, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0) {
            return std::nullopt;
        }
        DWORD code = 0;
        if (!GetExitCodeProcess(m_process, &code)) return std::nullopt;
        return code;
    }

  private:
    HANDLE m_process = nullptr;
    DWORD m_pid = 0;
};

// Runs `program` with `arguments` and waits for it: its exit code, none when it did not start
// or did not end within a minute.
inline std::optional<DWORD> run(const fs::path& program, const std::wstring& arguments) {
    return StartedProcess(program, arguments).exit_code(60s);
}

inline std::optional<std::wstring> registry_text(const std::wstring& key, const wchar_t* name) {
    wchar_t value[1024];
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_SZ, nullptr, value, &size) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    return std::wstring(value);
}

inline std::optional<std::wstring> uninstall_value(const wchar_t* name) {
    return registry_text(uninstall_key, name);
}

// The version resource's InternalName of `program`: the test build's name in a test build,
// none in the product's.
inline std::optional<std::wstring> internal_name(const fs::path& program) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &ignored);
    if (size == 0) return std::nullopt;
    std::string data(size, '\0');
    if (!GetFileVersionInfoW(program.c_str(), 0, size, data.data())) return std::nullopt;
    struct Translation {
        WORD language;
        WORD code_page;
    };
    Translation* translations = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation",
                        reinterpret_cast<void**>(&translations), &length) ||
        length < sizeof(Translation)) {
        return std::nullopt;
    }
    wchar_t path[64];
    swprintf(path, 64, L"\\StringFileInfo\\%04x%04x\\InternalName", translations->language,
             translations->code_page);
    wchar_t* name = nullptr;
    if (!VerQueryValueW(data.data(), path, reinterpret_cast<void**>(&name), &length) ||
        name == nullptr) {
        return std::nullopt;
    }
    return std::wstring(name);
}

// An environment variable of the test's process, which the installers it starts inherit, for
// as long as the object lives; then it is as it was before.
class EnvironmentSetting {
  public:
    EnvironmentSetting(const wchar_t* name, const std::wstring& value) : m_name(name) {
        const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
        if (size > 0) {
            std::wstring before(size, L'\0');
            before.resize(GetEnvironmentVariableW(name, before.data(), size));
            m_before = std::move(before);
        }
        SetEnvironmentVariableW(name, value.c_str());
    }
    ~EnvironmentSetting() {
        SetEnvironmentVariableW(m_name, m_before ? m_before->c_str() : nullptr);
    }
    EnvironmentSetting(const EnvironmentSetting&) = delete;
    EnvironmentSetting& operator=(const EnvironmentSetting&) = delete;

  private:
    const wchar_t* m_name;
    std::optional<std::wstring> m_before;
};

// Waits for a file that a started program writes.
inline bool appears(const fs::path& file) {
    return eventually([&file] { return fs::exists(file); });
}

class InstallerTest : public ::testing::Test {
  protected:
    InstallerTest()
        : m_installer(own_folder() / "stand-in-0.1.5-setup.exe"),
          m_folder(m_root.path() / "Programs" / "Vantorel"),
          m_shortcut(known_folder(FOLDERID_Programs) /
                     (std::wstring(installer_test_name) + L".lnk")),
          m_settings(known_folder(FOLDERID_RoamingAppData) /
                     std::string(installer_test_identifier) / "settings.json"),
          m_webview_data(known_folder(FOLDERID_LocalAppData) /
                         std::string(installer_test_identifier) / "WebView2") {}

    ~InstallerTest() override {
        if (m_ready) remove_install();
    }

    void SetUp() override {
        if (const auto refusal = refusal_reason()) GTEST_SKIP() << *refusal;
        remove_install();
        m_ready = true;
    }

    // Installs `installer` silently into the case's own folder.
    std::optional<DWORD> install(const fs::path& installer) const {
        return run(installer, install_arguments(L"/S"));
    }
    std::optional<DWORD> install() const { return install(m_installer); }
    // The installer's arguments with `first` and the case's own folder, which comes last.
    std::wstring install_arguments(const std::wstring& first) const {
        return first + L" /D=" + m_folder.wstring();
    }

    // An update's installer as the updater runs it: beside the program it replaces, silently,
    // to start it again with `arguments` (after " -- ").
    static std::optional<DWORD> run_update(const fs::path& installer, const fs::path& folder,
                                           const std::wstring& arguments = L"") {
        fs::create_directories(folder);
        const fs::path beside = folder / "vantorel-update.exe";
        fs::copy_file(installer, beside, fs::copy_options::overwrite_existing);
        return run(beside, L"/S /RESTART" + arguments);
    }

    // The uninstaller run where it is (_?=), so that it is done when it ends.
    std::optional<DWORD> uninstall() {
        return run(m_folder / "uninstall.exe", L"/S _?=" + m_folder.wstring());
    }

    // Everything the test build writes, and what a case made in its place.
    void remove_install() {
        if (fs::exists(m_folder / "uninstall.exe")) uninstall();
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
        fs::remove(m_shortcut, ignored);
        fs::remove_all(m_settings.parent_path(), ignored);
        fs::remove_all(m_webview_data.parent_path(), ignored);
        RegDeleteTreeW(HKEY_CURRENT_USER, uninstall_key.c_str());
        RegDeleteKeyValueW(HKEY_CURRENT_USER, run_key, std::wstring(installer_test_name).c_str());
    }

    // Why a case cannot run without touching what is not its own; none when it can.
    std::optional<std::string> refusal_reason() const {
        for (const auto& installer : {m_installer, own_folder() / "stand-in-0.2.0-setup.exe"}) {
            if (internal_name(installer) != installer_test_name) {
                return narrow(installer.wstring()) +
                       " is not the installer's test build: run with it, the cases would "
                       "install, close and remove the user's own Vantorel. Refused.";
            }
        }
        if (m_shortcut.parent_path().empty() || m_settings.parent_path().empty() ||
            m_webview_data.parent_path().empty()) {
            return std::string(
                "Windows gives no Start menu or application data folder for this "
                "user: the cases would not know what they leave behind. Refused.");
        }
        // An install of the test build that is still there is another run's, under way or
        // ended midway: it is left to that run (or to its uninstaller).
        const auto location = uninstall_value(L"InstallLocation");
        if (location && !location->empty() && fs::exists(*location)) {
            return "HKEY_CURRENT_USER\\" + narrow(uninstall_key) + " names " + narrow(*location) +
                   ", an install of another run of these tests. Refused; uninstall it from "
                   "there when no run is under way.";
        }
        return std::nullopt;
    }

    TempDir m_root;
    fs::path m_installer;
    fs::path m_folder;
    fs::path m_shortcut;
    fs::path m_settings;
    fs::path m_webview_data;
    bool m_ready = false;
};

}  // namespace vantorel::testing
