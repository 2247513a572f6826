/*
 * Builds the program's Platform over a fixed environment instead of the process's: the lookup
 * answers only the four variables below and nullopt for every other name. DISPLAY is the shared
 * GuiSession's X server.
 */
#include "fakes/test_platform.hpp"

#include <map>
#include <string>

#include "app/app_context.hpp"
#include "fakes/gui_session.hpp"

namespace vantorel::testing {

Result<Platform> make_test_platform(const std::filesystem::path& home,
                                    const std::filesystem::path& runtime_dir) {
    std::map<std::string, std::string> variables{
        {"XDG_CONFIG_HOME", (home / "config").string()},
        {"HOME", home.string()},
        {"XDG_RUNTIME_DIR", runtime_dir.string()},
        {"DISPLAY", GuiSession::get().x().display()},
    };
    return make_platform(PlatformOptions{
        [variables](std::string_view name) -> std::optional<std::string> {
            auto found = variables.find(std::string(name));
            if (found == variables.end()) return std::nullopt;
            return found->second;
        },
        product_name,
        product_identifier,
        {minimized_argument},
    });
}

}  // namespace vantorel::testing
