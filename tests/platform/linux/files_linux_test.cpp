// The start-up clean-up of what interrupted writes leave, on Linux: the temporary names
// write_file_atomically gives here ("<name>.XXXXXX.tmp", mkostemps' six letters and digits).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "fakes/temp_dir.hpp"
#include "platform/files.hpp"
#include "platform/stale_files_contract.hpp"

namespace vantorel {
namespace {

using stale_files_contract::own_names;
using stale_files_contract::write_file;
using testing::TempDir;

// Sets the file's last change (a link's own, not its target's) to `when`.
void set_changed(const std::filesystem::path& path, std::chrono::system_clock::time_point when) {
    const auto since = when.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    const timespec times[2] = {
        {seconds.count(), 0},
        {seconds.count(),
         static_cast<long>(
             std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count())},
    };
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

TEST(StaleTemporaryFiles, OnlyTheProgramsOwnPatternFromBeforeTheStartIsRemoved) {
    stale_files_contract::expect_only_own_files_from_before_the_start_go(
        {
            .written = {"a1B2c3", "d4E5f6", "ZZZZZZ", "000000"},
            .one_short = "a1B2c",
            .one_long = "a1B2c34",
            .foreign_character = "a1-2c3",
        },
        set_changed);
}

// Here alone: a test cannot count on making a symbolic link on Windows (it takes a privilege or
// developer mode there).
TEST(StaleTemporaryFiles, ALinkNamedAsOursStaysAndSoDoesItsTarget) {
    TempDir folder;
    write_file(folder.path() / "settings.json");
    const auto link = folder.path() / "settings.json.LiNk00.tmp";
    std::filesystem::create_symlink(folder.path() / "settings.json", link);
    set_changed(link, std::chrono::system_clock::now() - std::chrono::hours(1));
    auto removed =
        remove_stale_temporary_files(folder.path(), own_names, std::chrono::system_clock::now());
    ASSERT_TRUE(removed) << removed.error().message;
    EXPECT_TRUE(removed->empty());
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "settings.json"))
        << "the link's target stays";
}

// Here alone: the test gives the file away with chown, which only root may do; on Windows the
// test user cannot give a file to another user either.
TEST(StaleTemporaryFiles, AFileOfAnotherUserStays) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    TempDir folder;
    const auto file = folder.path() / "vantorel.a1B2c3.tmp";
    write_file(file);
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    set_changed(file, std::chrono::system_clock::now() - std::chrono::hours(1));
    auto removed =
        remove_stale_temporary_files(folder.path(), own_names, std::chrono::system_clock::now());
    ASSERT_TRUE(removed) << removed.error().message;
    EXPECT_TRUE(removed->empty());
    EXPECT_TRUE(std::filesystem::exists(file));
}

TEST(StaleTemporaryFiles, AMissingFolderOrAFileInItsPlaceHasNothingToRemove) {
    stale_files_contract::expect_nothing_to_remove_without_the_folder();
}

}  // namespace
}  // namespace vantorel
