#include "platform/windows/app_dirs_windows.hpp"

#include "platform/windows/win32_windows.hpp"

#include <knownfolders.h>
#include <shlobj.h>

#include <utility>

#include "platform/windows/utf16_windows.hpp"

namespace vantorel {

std::optional<std::filesystem::path> known_folder(KnownFolder which, bool create_missing) {
    PWSTR folder = nullptr;
    const HRESULT result = SHGetKnownFolderPath(
        which == KnownFolder::roaming_app_data ? FOLDERID_RoamingAppData : FOLDERID_LocalAppData,
        create_missing ? KF_FLAG_CREATE : KF_FLAG_DEFAULT, nullptr, &folder);
    // The buffer is the caller's to free even when the call fails.
    std::wstring path = SUCCEEDED(result) && folder != nullptr ? folder : L"";
    CoTaskMemFree(folder);
    if (path.empty()) return std::nullopt;
    return std::filesystem::path(path);
}

std::optional<std::filesystem::path> known_folder_setting(KnownFolder which) {
    PWSTR folder = nullptr;
    const HRESULT result = SHGetKnownFolderPath(
        which == KnownFolder::roaming_app_data ? FOLDERID_RoamingAppData : FOLDERID_LocalAppData,
        KF_FLAG_DONT_VERIFY, nullptr, &folder);
    std::wstring path = SUCCEEDED(result) && folder != nullptr ? folder : L"";
    CoTaskMemFree(folder);
    if (path.empty()) return std::nullopt;
    return std::filesystem::path(path);
}

Result<std::filesystem::path> config_folder(const std::optional<std::filesystem::path>& roaming,
                                            const std::optional<std::filesystem::path>& setting,
                                            std::string_view identifier) {
    if (roaming) {
        // Built from UTF-16 on both sides: a narrow path would go through the ANSI code page.
        return *roaming / widen(identifier);
    }
    if (setting) {
        return fail("The application data folder " + narrow(setting->wstring()) +
                    " cannot be reached or made (it may be on a network drive that is offline)");
    }
    return fail("Windows has no application data folder for this user");
}

WindowsAppDirs::WindowsAppDirs(std::string identifier) : m_identifier(std::move(identifier)) {}

Result<std::filesystem::path> WindowsAppDirs::config_dir() const {
    const auto roaming = known_folder(KnownFolder::roaming_app_data, true);
    return config_folder(
        roaming, roaming ? std::nullopt : known_folder_setting(KnownFolder::roaming_app_data),
        m_identifier);
}

}  // namespace vantorel
