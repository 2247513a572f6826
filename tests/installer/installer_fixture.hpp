#pragma once
// The installer's tests' fixture: the places a per-user install uses, found as Windows names
// them, and an install of the stand-in program's version 0.1.5 removed before and after each
// case.

#include <windows.h>
// After windows.h:
#include <shlobj.h>

#include <gtest/gtest.h>

#include "wine/desktop.hpp"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

namespace vantorel::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline const wchar_t* const uninstall_key =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vantorel";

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

// Runs `program` with `arguments` and waits for it: its exit code, none when it did not start
// or did not end within a minute.
inline std::optional<DWORD> run(const fs::path& program, const std::wstring& arguments) {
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

inline std::optional<std::wstring> uninstall_value(const wchar_t* name) {
    wchar_t value[1024];
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, uninstall_key, name, RRF_RT_REG_SZ, nullptr, value,
                     &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return std::wstring(value);
}

// Waits for a file that a started program writes.
inline bool appears(const fs::path& file) {
    return eventually([&file] { return fs::exists(file); });
}

class InstallerTest : public ::testing::Test {
  protected:
    InstallerTest()
        : m_installer(own_folder() / "stand-in-0.1.5-setup.exe"),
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

}  // namespace vantorel::testing
