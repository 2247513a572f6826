// What interrupted writes left in the program's own folders goes at start, on Windows: the
// temporary names write_file_atomically gives there ("<name>.<twelve hexadecimal digits>.tmp",
// files_windows.cpp).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "fakes/temp_dir.hpp"
#include "platform/files.hpp"
#include "platform/windows/win32_windows.hpp"

namespace vantorel {
namespace {

using testing::TempDir;

const std::vector<std::string> own_names = {"settings.json", "vantorel.exe"};

void write_file(const std::filesystem::path& file) { std::ofstream(file) << "left over"; }

// Gives the file's last change the time `changed`.
void set_changed(const std::filesystem::path& file, std::chrono::system_clock::time_point changed) {
    HANDLE handle = CreateFileW(file.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    const auto ticks =
        std::chrono::duration_cast<std::chrono::nanoseconds>(changed.time_since_epoch()).count() /
            100 +
        116444736000000000LL;
    FILETIME time{static_cast<DWORD>(ticks & 0xFFFFFFFF), static_cast<DWORD>(ticks >> 32)};
    ASSERT_TRUE(SetFileTime(handle, nullptr, nullptr, &time));
    CloseHandle(handle);
}

std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(StaleTemporaryFiles, OnlyOwnTemporaryFilesFromBeforeTheStartGo) {
    TempDir folder;
    const auto started = std::chrono::system_clock::now();
    const auto earlier = started - std::chrono::hours(1);
    struct Case {
        std::string name;
        bool old;
        bool removed;
    };
    const Case files[] = {
        {"settings.json.0a1b2c3d4e5f.tmp", true, true},
        {"vantorel.exe.ABCDEF012345.tmp", true, true},
        {"settings.json.0a1b2c3d4e5f.tmp.keep", true, false},
        {"settings.json.0a1b2c3d4e5g.tmp", true, false},  // not hexadecimal
        {"settings.json.0a1b2c3d4e5.tmp", true, false},   // one digit short
        {"trakt.json.0a1b2c3d4e5f.tmp", true, false},     // not one of the names
        {"settings.json.0a1b2c3d4e5f", true, false},      // no suffix
        {"settings.json", true, false},
        {"settings.json.aaaaaaaaaaaa.tmp", false, false},  // written by this run
    };
    for (const auto& file : files) {
        write_file(folder.path() / file.name);
        set_changed(folder.path() / file.name,
                    file.old ? earlier : started + std::chrono::minutes(1));
    }
    // A folder of that name is not a file that a write left.
    std::filesystem::create_directory(folder.path() / "vantorel.exe.bbbbbbbbbbbb.tmp");

    auto removed = remove_stale_temporary_files(folder.path(), own_names, started);
    ASSERT_TRUE(removed) << removed.error().message;
    std::vector<std::string> removed_names;
    for (const auto& path : *removed) {
        EXPECT_EQ(path.parent_path(), folder.path());
        removed_names.push_back(path.filename().string());
    }
    std::sort(removed_names.begin(), removed_names.end());
    std::vector<std::string> expected_removed;
    std::vector<std::string> expected_left = {"vantorel.exe.bbbbbbbbbbbb.tmp"};
    for (const auto& file : files)
        (file.removed ? expected_removed : expected_left).push_back(file.name);
    std::sort(expected_removed.begin(), expected_removed.end());
    std::sort(expected_left.begin(), expected_left.end());
    EXPECT_EQ(removed_names, expected_removed);
    EXPECT_EQ(names_in(folder.path()), expected_left);
}

TEST(StaleTemporaryFiles, AMissingFolderOrAFileInItsPlaceHasNothingToRemove) {
    TempDir folder;
    write_file(folder.path() / "file");
    for (const auto& path : {folder.path() / "gone", folder.path() / "file"}) {
        SCOPED_TRACE(path.string());
        auto removed =
            remove_stale_temporary_files(path, own_names, std::chrono::system_clock::now());
        ASSERT_TRUE(removed) << removed.error().message;
        EXPECT_TRUE(removed->empty());
    }
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "file"));
}

}  // namespace
}  // namespace vantorel
