#include "platform/windows/app_dirs_windows.hpp"

#include "platform/windows/win32_windows.hpp"

#include <knownfolders.h>
#include <shlobj.h>

#include <utility>

#include "platform/windows/utf16_windows.hpp"

namespace vantorel {

WindowsAppDirs::WindowsAppDirs(std::string identifier) : m_identifier(std::move(identifier)) {}

Result<std::filesystem::path> WindowsAppDirs::config_dir() const {
    PWSTR folder = nullptr;
    // Made when it is missing (a redirected folder that is offline, a profile being set up):
    // without the flag Windows gives no path at all for it.
    const HRESULT result =
        SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_CREATE, nullptr, &folder);
    // The buffer is the caller's to free even when the call fails.
    std::wstring roaming = SUCCEEDED(result) && folder != nullptr ? folder : L"";
    CoTaskMemFree(folder);
    if (roaming.empty()) return fail("Windows has no application data folder for this user");
    // Built from UTF-16 on both sides: a narrow path would go through the ANSI code page.
    return std::filesystem::path(roaming) / widen(m_identifier);
}

}  // namespace vantorel
