#pragma once
// The environment in which the end-to-end tests start the program on a private desktop.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace vantorel::testing {

// The X server `display`, the session bus `bus_address` and the accessibility bus
// `accessibility_bus_address` (fakes/accessibility_bus.hpp: the web view puts the page's tree
// there, and the private session bus starts none on demand), the runtime folder `runtime_dir`,
// a home folder `home` (the configuration under home/config), GTK on X11 with its own
// accessibility off, and nothing the private bus would have to start: no dconf, no portal.
inline std::vector<std::pair<std::string, std::string>> program_environment(
    const std::string& display, const std::string& bus_address,
    const std::string& accessibility_bus_address, const std::filesystem::path& runtime_dir,
    const std::filesystem::path& home) {
    return {
        {"DISPLAY", display},
        {"DBUS_SESSION_BUS_ADDRESS", bus_address},
        {"AT_SPI_BUS_ADDRESS", accessibility_bus_address},
        {"XDG_RUNTIME_DIR", runtime_dir.string()},
        {"XDG_CONFIG_HOME", (home / "config").string()},
        {"HOME", home.string()},
        {"GDK_BACKEND", "x11"},
        {"NO_AT_BRIDGE", "1"},
        {"GTK_A11Y", "none"},
        {"GSETTINGS_BACKEND", "memory"},
        {"GTK_USE_PORTAL", "0"},
    };
}

}  // namespace vantorel::testing
