#pragma once
// Real folders and files for the settings store's tests.

#include <filesystem>
#include <string>
#include <system_error>

#include "fakes/file_bytes.hpp"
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

inline std::string test_data(const std::string& name) {
    return read_bytes(std::filesystem::path(VANTOREL_TEST_DATA_DIR) / "settings" / name);
}

}  // namespace vantorel::testing
