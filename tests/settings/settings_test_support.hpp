#pragma once
// Real folders and files for the settings store's tests.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include "fakes/fixed_app_dirs.hpp"
#include "fakes/temp_dir.hpp"

namespace vantorel::testing {

// Records with a few members set (GCC warns on designated initializers that skip members).
template <typename Record, typename Change>
Record make(Change change) {
    Record record;
    change(record);
    return record;
}

inline std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

inline void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
}

inline std::string test_data(const std::string& name) {
    return read_bytes(std::filesystem::path(VANTOREL_TEST_DATA_DIR) / "settings" / name);
}

}  // namespace vantorel::testing
