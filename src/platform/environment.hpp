#pragma once
// Environment lookups as a value, so functions that build paths from the environment stay
// pure and table-testable.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vantorel {

using Environment = std::function<std::optional<std::string>(std::string_view name)>;

// The environment of this process.
Environment process_environment();

}  // namespace vantorel
