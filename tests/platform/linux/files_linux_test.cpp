// The start-up clean-up of what interrupted writes leave: only the program's own temporary
// files, only in the folder it is given, only those from before the start.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "fakes/temp_dir.hpp"
#include "platform/files.hpp"

namespace vantorel {
namespace {

using testing::TempDir;

const std::vector<std::string> own_names = {"settings.json", ".window-state.json", "vantorel"};

void write_file(const std::filesystem::path& path) { std::ofstream(path) << "left over"; }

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

std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(StaleTemporaryFiles, OnlyTheProgramsOwnPatternFromBeforeTheStartIsRemoved) {
    TempDir folder;
    const auto started = std::chrono::system_clock::now();
    const auto before = started - std::chrono::hours(1);
    const auto after = started + std::chrono::seconds(1);

    const struct {
        const char* name;
        bool old;
        bool removed;
    } files[] = {
        {"settings.json.a1B2c3.tmp", true, true},
        {".window-state.json.ZZZZZZ.tmp", true, true},
        {"vantorel.000000.tmp", true, true},
        // Written after the start: this run's own save in progress.
        {"settings.json.d4E5f6.tmp", false, false},
        // Not ours: another name, or not the pattern's six letters and digits.
        {"notes.txt.a1B2c3.tmp", true, false},
        {"settings.json.tmp", true, false},
        {"settings.json.a1B2c.tmp", true, false},
        {"settings.json.a1B2c34.tmp", true, false},
        {"settings.json.a1-2c3.tmp", true, false},
        {"settings.json.a1B2c3.tmp.bak", true, false},
        {"xsettings.json.a1B2c3.tmp", true, false},
        {".a1B2c3.tmp", true, false},
        {"settings.json", true, false},
        {"vantorel", true, false},
    };
    for (const auto& file : files) {
        write_file(folder.path() / file.name);
        set_changed(folder.path() / file.name, file.old ? before : after);
    }
    // Named as ours, but a folder, a link (to a file of ours), and a file one folder down.
    std::filesystem::create_directory(folder.path() / "vantorel.FOLDER.tmp");
    set_changed(folder.path() / "vantorel.FOLDER.tmp", before);
    std::filesystem::create_symlink(folder.path() / "settings.json",
                                    folder.path() / "settings.json.LiNk00.tmp");
    set_changed(folder.path() / "settings.json.LiNk00.tmp", before);
    std::filesystem::create_directory(folder.path() / "below");
    write_file(folder.path() / "below" / "settings.json.a1B2c3.tmp");
    set_changed(folder.path() / "below" / "settings.json.a1B2c3.tmp", before);

    auto removed = remove_stale_temporary_files(folder.path(), own_names, started);
    ASSERT_TRUE(removed) << removed.error().message;
    std::vector<std::string> removed_names;
    for (const auto& path : *removed) {
        EXPECT_EQ(path.parent_path(), folder.path());
        removed_names.push_back(path.filename().string());
    }
    std::sort(removed_names.begin(), removed_names.end());
    std::vector<std::string> expected_removed;
    std::vector<std::string> expected_left = {"below", "settings.json.LiNk00.tmp",
                                              "vantorel.FOLDER.tmp"};
    for (const auto& file : files) {
        (file.removed ? expected_removed : expected_left).push_back(file.name);
    }
    std::sort(expected_removed.begin(), expected_removed.end());
    std::sort(expected_left.begin(), expected_left.end());
    EXPECT_EQ(removed_names, expected_removed);
    EXPECT_EQ(names_in(folder.path()), expected_left);
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "below" / "settings.json.a1B2c3.tmp"));
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "settings.json"))
        << "the link's target stays";
}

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
    TempDir folder;
    write_file(folder.path() / "file");
    for (const auto& path : {folder.path() / "gone", folder.path() / "file"}) {
        SCOPED_TRACE(path);
        auto removed =
            remove_stale_temporary_files(path, own_names, std::chrono::system_clock::now());
        ASSERT_TRUE(removed) << removed.error().message;
        EXPECT_TRUE(removed->empty());
    }
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "file"));
}

}  // namespace
}  // namespace vantorel
