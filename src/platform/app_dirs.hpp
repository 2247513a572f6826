#pragma once
// Where the program keeps its files.

#include <filesystem>

#include "core/result.hpp"

namespace vantorel {

class AppDirs {
public:
    virtual ~AppDirs() = default;

    // The configuration folder (settings.json, trakt.json, .window-state.json). Not created
    // here. An error when the system gives no place for it.
    virtual Result<std::filesystem::path> config_dir() const = 0;
};

}  // namespace vantorel
