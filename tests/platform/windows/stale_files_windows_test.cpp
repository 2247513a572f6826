// The start-up clean-up of what interrupted writes leave, on Windows: the temporary names
// write_file_atomically gives here ("<name>.<twelve hexadecimal digits>.tmp").

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "platform/stale_files_contract.hpp"
#include "platform/windows/win32_windows.hpp"

namespace vantorel {
namespace {

// Gives the file's (or folder's) last change the time `changed`.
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

TEST(StaleTemporaryFiles, OnlyTheProgramsOwnPatternFromBeforeTheStartIsRemoved) {
    stale_files_contract::expect_only_own_files_from_before_the_start_go(
        {
            .written = {"0a1b2c3d4e5f", "aaaaaaaaaaaa", "ABCDEF012345", "000000000000"},
            .one_short = "0a1b2c3d4e5",
            .one_long = "0a1b2c3d4e5f0",
            .foreign_character = "0a1b2c3d4e5g",
        },
        set_changed);
}

TEST(StaleTemporaryFiles, AMissingFolderOrAFileInItsPlaceHasNothingToRemove) {
    stale_files_contract::expect_nothing_to_remove_without_the_folder();
}

}  // namespace
}  // namespace vantorel
