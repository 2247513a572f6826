#pragma once
// What remove_stale_temporary_files removes on every system: the program's own temporary files
// ("<name>.<random>.tmp" for one of its names) from before the start, and nothing else. Each
// system fills the random part its own way (write_file_atomically), so each test gives the
// forms its system writes and near misses of them; the cases around them are one table.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fakes/temp_dir.hpp"
#include "platform/files.hpp"

namespace vantorel::stale_files_contract {

// The random part of a temporary file's name as one system writes it.
struct RandomParts {
    std::vector<std::string> written;  // forms the system gives (letter cases, digits alone)
    std::string one_short;             // a written form a character short
    std::string one_long;              // and a character long
    std::string foreign_character;     // the right length with one character never written there
};

// Sets the file's (or folder's, or link's own) last change to `when`.
using SetChanged = void (*)(const std::filesystem::path&, std::chrono::system_clock::time_point);

inline const std::vector<std::string> own_names = {"settings.json", ".window-state.json",
                                                   "vantorel", "vantorel.exe"};

inline void write_file(const std::filesystem::path& path) { std::ofstream(path) << "left over"; }

inline std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

struct File {
    std::string name;
    bool old;
    bool removed;
};

inline std::vector<File> files(const RandomParts& random) {
    const std::string& first = random.written.at(0);
    std::vector<File> files;
    // Each of the names, with each form of the random part.
    for (std::size_t i = 0; i < std::max(own_names.size(), random.written.size()); ++i) {
        files.push_back({own_names[i % own_names.size()] + "." +
                             random.written[i % random.written.size()] + ".tmp",
                         true, true});
    }
    const std::vector<File> others = {
        // Written after the start: this run's own save in progress.
        {"settings.json." + random.written.at(1) + ".tmp", false, false},
        // Not ours: another name, or not the pattern.
        {"notes.txt." + first + ".tmp", true, false},
        {"trakt.json." + first + ".tmp", true, false},
        {"settings.json.tmp", true, false},
        {"settings.json." + random.one_short + ".tmp", true, false},
        {"settings.json." + random.one_long + ".tmp", true, false},
        {"settings.json." + random.foreign_character + ".tmp", true, false},
        {"settings.json." + first + ".tmp.bak", true, false},
        {"settings.json." + first + ".tmp.keep", true, false},
        {"settings.json." + first, true, false},
        {"xsettings.json." + first + ".tmp", true, false},
        {"." + first + ".tmp", true, false},
        {"settings.json", true, false},
        {"vantorel", true, false},
    };
    files.insert(files.end(), others.begin(), others.end());
    return files;
}

// Lays the files out in a folder of their own, removes what is stale there and checks that only
// the program's own temporary files from before the start went.
inline void expect_only_own_files_from_before_the_start_go(const RandomParts& random,
                                                           SetChanged set_changed) {
    testing::TempDir folder;
    const auto started = std::chrono::system_clock::now();
    const auto before = started - std::chrono::hours(1);
    const auto after = started + std::chrono::minutes(1);
    const std::vector<File> laid_out = files(random);
    for (const File& file : laid_out) {
        write_file(folder.path() / file.name);
        set_changed(folder.path() / file.name, file.old ? before : after);
    }
    // Named as ours, but a folder, and a file one folder down.
    const std::string folder_name = ".window-state.json." + random.written.at(0) + ".tmp";
    std::filesystem::create_directory(folder.path() / folder_name);
    set_changed(folder.path() / folder_name, before);
    std::filesystem::create_directory(folder.path() / "below");
    const std::filesystem::path below =
        folder.path() / "below" / ("settings.json." + random.written.at(0) + ".tmp");
    write_file(below);
    set_changed(below, before);

    auto removed = remove_stale_temporary_files(folder.path(), own_names, started);
    ASSERT_TRUE(removed) << removed.error().message;
    std::vector<std::string> removed_names;
    for (const auto& path : *removed) {
        EXPECT_EQ(path.parent_path(), folder.path());
        removed_names.push_back(path.filename().string());
    }
    std::sort(removed_names.begin(), removed_names.end());
    std::vector<std::string> expected_removed;
    std::vector<std::string> expected_left = {"below", folder_name};
    for (const File& file : laid_out) {
        (file.removed ? expected_removed : expected_left).push_back(file.name);
    }
    std::sort(expected_removed.begin(), expected_removed.end());
    std::sort(expected_left.begin(), expected_left.end());
    EXPECT_EQ(removed_names, expected_removed);
    EXPECT_EQ(names_in(folder.path()), expected_left);
    EXPECT_TRUE(std::filesystem::exists(below)) << "nothing below the folder goes";
}

// A missing folder, or a file in its place, has nothing to remove and is no error.
inline void expect_nothing_to_remove_without_the_folder() {
    testing::TempDir folder;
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

}  // namespace vantorel::stale_files_contract
