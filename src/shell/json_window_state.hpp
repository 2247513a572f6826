#pragma once
// The window-state file ".window-state.json" in the configuration folder: one JSON object
// keyed by window label, each entry {"x", "y", "width", "height", "maximized"}.

#include <filesystem>

#include "platform/window_state.hpp"

namespace vantorel {

inline constexpr const char* window_state_file_name = ".window-state.json";

class JsonWindowState final : public WindowState {
  public:
    explicit JsonWindowState(std::filesystem::path file);

    std::optional<WindowGeometry> load(std::string_view label) const override;
    Result<void> save(std::string_view label, const WindowGeometry& geometry) override;

  private:
    std::filesystem::path m_file;
};

}  // namespace vantorel
