#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/refresh_flag.hpp"
#include "settings/settings_store.hpp"
#include "settings/settings_test_support.hpp"

namespace vantorel {
namespace {

mode_t permissions(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// settings.json holds the Trakt client secret.
TEST(SettingsStoreFiles, SecretsAreReadableByTheUserAlone) {
    testing::TempDir temp;
    const auto folder = temp.path() / "config" / "com.vantorel.app";
    testing::FixedAppDirs dirs(folder);
    RefreshFlag flag;
    SettingsStore store(dirs, flag);
    ASSERT_TRUE(store.update_settings([](Settings& s) { s.trakt_secret = "secret"; }));
    EXPECT_EQ(permissions(folder), 0700u);
    EXPECT_EQ(permissions(temp.path() / "config"), 0700u);
    EXPECT_EQ(permissions(folder / "settings.json"), 0600u);
}

TEST(SettingsStoreFiles, LeftoverTemporaryFileLosesItsWiderMode) {
    testing::TempDir temp;
    testing::write_bytes(temp.path() / "settings.json.tmp", "old");
    ::chmod((temp.path() / "settings.json.tmp").c_str(), 0644);
    testing::FixedAppDirs dirs(temp.path());
    RefreshFlag flag;
    SettingsStore store(dirs, flag);
    ASSERT_TRUE(store.update_settings([](Settings&) {}));
    EXPECT_EQ(permissions(temp.path() / "settings.json"), 0600u);
}

}  // namespace
}  // namespace vantorel
