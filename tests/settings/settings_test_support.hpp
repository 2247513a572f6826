#pragma once
// Real folders and files for the settings store's tests.

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include "platform/app_dirs.hpp"

namespace vantorel::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
  public:
    TempFolder() {
        static std::atomic<int> counter{0};
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        m_path =
            std::filesystem::temp_directory_path() / ("vantorel-settings-" + std::to_string(stamp) +
                                                      "-" + std::to_string(counter.fetch_add(1)));
        std::filesystem::create_directories(m_path);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }

    const std::filesystem::path& path() const { return m_path; }

  private:
    std::filesystem::path m_path;
};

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
