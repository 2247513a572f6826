#pragma once
// Files with their permission bits, for the Linux tests of files the program replaces or puts
// back: a file written with a mode, the mode a file has, and how many entries a folder holds.

#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>

namespace vantorel::testing {

// Writes `bytes` as the whole of `path` and gives it `mode`.
inline void write_file(const std::filesystem::path& path, const std::string& bytes, mode_t mode) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    ::chmod(path.c_str(), mode);
}

// The permission bits of `path` (0 when it cannot be read).
inline mode_t mode_of(const std::filesystem::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// The number of entries in `folder`.
inline std::size_t files_in(const std::filesystem::path& folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
    return count;
}

}  // namespace vantorel::testing
