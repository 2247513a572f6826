#pragma once
// The configuration folder at a fixed place, or a lookup error, for tests and benchmarks.

#include <filesystem>
#include <utility>

#include "platform/app_dirs.hpp"

namespace vantorel::testing {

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

}  // namespace vantorel::testing
