#pragma once
// Whole files for tests: the bytes a file holds, and new bytes written as the whole of one.
// Portable: the Windows tests use them under Wine too.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace vantorel::testing {

// The bytes of `path`; "" when it cannot be read.
inline std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// Writes `bytes` as the whole of `path`, making its folders first; false when that failed.
inline bool write_bytes(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
    file.close();
    return !file.fail();
}

}  // namespace vantorel::testing
