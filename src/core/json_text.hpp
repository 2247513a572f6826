#pragma once
// JSON as the program writes it for the page, peers and its own files: compact (no white space,
// no line break), texts that are not valid UTF-8 written with U+FFFD in their place instead of
// failing. Pure; any thread.

#include <string>

#include <nlohmann/json.hpp>

namespace vantorel {

inline std::string compact_json(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

inline std::string compact_json(const nlohmann::ordered_json& value) {
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace vantorel
