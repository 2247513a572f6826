/*
 * Reads variables from the process environment; an unset variable gives none, and a set but empty
 * one gives an empty string.
 */
#include "platform/environment.hpp"

#include <cstdlib>
#include <string>

namespace vantorel {

Environment process_environment() {
    return [](std::string_view name) -> std::optional<std::string> {
        const char* value = std::getenv(std::string(name).c_str());
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    };
}

}  // namespace vantorel
