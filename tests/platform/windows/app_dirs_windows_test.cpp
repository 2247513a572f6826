#include "platform/windows/app_dirs_windows.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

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

// Windows is set to a roaming folder it cannot reach or make (redirected to a network drive
// that is offline): start-up said "Windows has no application data folder for this user", as if
// there were none, and named no folder.
TEST(ConfigFolder, NamesTheFolderWindowsIsSetToWhenItCannotBeReachedOrMade) {
    struct Case {
        const char* what;
        std::optional<std::filesystem::path> roaming;
        std::optional<std::filesystem::path> setting;
        std::optional<std::wstring> folder;
        std::string error;
    };
    const Case cases[] = {
        {"there", LR"(C:\Users\ana\AppData\Roaming)", LR"(C:\Users\ana\AppData\Roaming)",
         LR"(C:\Users\ana\AppData\Roaming\com.vantorel.app)", ""},
        {"set but out of reach", std::nullopt, LR"(Q:\offline\Roaming)", std::nullopt,
         R"(The application data folder Q:\offline\Roaming cannot be reached or made (it may be )"
         "on a network drive that is offline)"},
        {"set to nothing", std::nullopt, std::nullopt, std::nullopt,
         "Windows has no application data folder for this user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto folder = config_folder(c.roaming, c.setting, "com.vantorel.app");
        if (c.folder) {
            ASSERT_TRUE(folder) << folder.error().message;
            EXPECT_EQ(folder->wstring(), *c.folder);
        } else {
            ASSERT_FALSE(folder);
            EXPECT_EQ(folder.error().message, c.error);
        }
    }
}

TEST(KnownFolderSetting, IsTheFolderWindowsGivesWhenItCanBeHad) {
    EXPECT_EQ(known_folder_setting(KnownFolder::roaming_app_data),
              known_folder(KnownFolder::roaming_app_data, false));
    EXPECT_EQ(known_folder_setting(KnownFolder::local_app_data),
              known_folder(KnownFolder::local_app_data, false));
    EXPECT_TRUE(known_folder_setting(KnownFolder::roaming_app_data));
}

}  // namespace
}  // namespace vantorel
