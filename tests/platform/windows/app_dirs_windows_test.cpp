#include "platform/windows/app_dirs_windows.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/windows/win32_windows.hpp"

namespace vantorel {
namespace {

TEST(WindowsAppDirs, ConfigFolderIsRoamingAppDataWithTheIdentifier) {
    // %APPDATA% is the roaming folder as the system sets it up for the user's session.
    const wchar_t* roaming = _wgetenv(L"APPDATA");
    ASSERT_NE(roaming, nullptr);

    auto dir = WindowsAppDirs("com.vantorel.app").config_dir();
    ASSERT_TRUE(dir) << dir.error().message;
    EXPECT_EQ(dir->wstring(), (std::filesystem::path(roaming) / L"com.vantorel.app").wstring());
}

TEST(WindowsAppDirs, KeepsIdentifierCharactersOutsideTheAnsiCodePage) {
    auto dir = WindowsAppDirs("\u010Dvor-\u0436-\U0001F3AE").config_dir();
    ASSERT_TRUE(dir) << dir.error().message;
    EXPECT_EQ(dir->filename().wstring(), L"\u010Dvor-\u0436-\xD83C\xDFAE");
}

}  // namespace
}  // namespace vantorel
