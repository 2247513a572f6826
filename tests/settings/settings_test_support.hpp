#pragma once
// Real folders and files for the settings store's tests.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include "fakes/temp_dir.hpp"
#include "platform/app_dirs.hpp"

namespace vantorel::testing {

// Records with a few members set (GCC warns on designated initializers that skip members).
template <typename Record, typename Change>
Record make(Change change) {
    Record record;
    change(record);
    return record;
}

// The configuration folder at a fixed place, or a lookup error.
class FixedAppDirs final : public AppDirs {
  public:
    explicit FixedAppDirs(std::filesystem::path folder) : m_folder(std::move(folder)) {}
    explicit FixedAppDirs(Error error) : m_error(std::move(error)) {}

    Result<std::filesystem::path> config_dir() const override {
        if (!m_error.message.empty()) return m_error;
        return m_folder;
    }

  private:
    std::filesystem::path m_folder;
    Error m_error;
};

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
