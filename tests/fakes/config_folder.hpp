#pragma once
// Where the program keeps its configuration for a test's own user.

#include <filesystem>

#include "app/app_context.hpp"

namespace vantorel::testing {

// The configuration folder of the user whose home folder is `home` and whose XDG_CONFIG_HOME
// is home/config.
inline std::filesystem::path config_folder_of(const std::filesystem::path& home) {
    return home / "config" / product_identifier;
}

}  // namespace vantorel::testing
