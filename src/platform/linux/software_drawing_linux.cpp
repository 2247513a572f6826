/*
 * Keeps GTK and the web view from loading OpenGL by setting their switches in the environment,
 * each only when the user has not set it already. It records which variables it set itself, so
 * that the environment of programs started for the user can be stripped of exactly those.
 */
#include "platform/linux/software_drawing_linux.hpp"

#include <stdlib.h>

#include <algorithm>
#include <string_view>
#include <system_error>

namespace vantorel {

namespace {

// A function-local static, made on first use, shared by draw_without_opengl, which fills it, and
// software_drawing_variables, which hands it out.
std::vector<std::string>& variables_set() {
    static std::vector<std::string> names;
    return names;
}

// The render node the web view would have found through EGL: a GPU's, when there is one.
std::string first_render_node(const std::filesystem::path& dri_folder) {
    // Collects every entry whose name starts with "renderD" and picks the smallest by string
    // comparison, e.g. renderD128 before renderD129. A missing or unreadable folder acts like an
    // empty one and gives /dev/null.
    std::vector<std::string> nodes;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(dri_folder, error), end; !error && entry != end;
         entry.increment(error)) {
        if (entry->path().filename().string().rfind("renderD", 0) == 0) {
            nodes.push_back(entry->path().string());
        }
    }
    if (nodes.empty()) return "/dev/null";
    return *std::min_element(nodes.begin(), nodes.end());
}

void set_unless_set(const char* name, const std::string& value) {
    // A variable already present is neither changed nor recorded, so it is not stripped from the
    // environment of started programs.
    if (::getenv(name) != nullptr) return;
    if (::setenv(name, value.c_str(), 0) == 0) variables_set().emplace_back(name);
}

}  // namespace

void draw_without_opengl(const std::filesystem::path& dri_folder) {
    set_unless_set("GDK_GL", "disable");
    set_unless_set("WEBKIT_DISABLE_DMABUF_RENDERER", "1");
    set_unless_set("WEBKIT_WEB_RENDER_DEVICE_FILE", first_render_node(dri_folder));
}

const std::vector<std::string>& software_drawing_variables() { return variables_set(); }

std::vector<std::string> without_variables(const std::vector<std::string>& environment,
                                           const std::vector<std::string>& names) {
    std::vector<std::string> kept;
    for (const auto& entry : environment) {
        // The name is the text before the first '='; an entry without '=' is compared whole.
        const std::string_view name = std::string_view(entry).substr(0, entry.find('='));
        if (std::find(names.begin(), names.end(), name) == names.end()) kept.push_back(entry);
    }
    return kept;
}

}  // namespace vantorel
