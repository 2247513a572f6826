#include "open_apps/open_apps.hpp"

#include <algorithm>
#include <utility>

#include "core/json_text.hpp"
#include "core/unicode.hpp"

namespace vantorel {

namespace {

bool is_hidden(std::string_view exe) {
    return std::find(hidden_app_exes.begin(), hidden_app_exes.end(), exe) != hidden_app_exes.end();
}

}  // namespace

std::string app_display_name(std::string_view exe) {
    constexpr std::string_view extension = ".exe";
    while (exe.ends_with(extension)) exe.remove_suffix(extension.size());
    exe = exe.substr(0, exe.find_first_of("_-"));
    if (exe.empty()) return {};
    return to_upper_first(exe);
}

std::vector<OpenApp> list_open_apps(const ProcessTable& processes, const WindowList& windows) {
    const ProcessList table = processes.list_processes();
    const std::uint32_t own_pid = processes.current_pid();
    const std::vector<OpenWindow> open_windows = windows.list_open_windows();

    std::vector<OpenApp> apps;
    for (const auto& window : open_windows) {
        if (window.pid == own_pid) continue;
        if (is_blank(window.title)) continue;
        const ProcessInfo* process = table.find(window.pid);
        if (process == nullptr) continue;
        std::string exe = to_lower(process->name);
        if (is_hidden(exe)) continue;
        bool listed = std::any_of(apps.begin(), apps.end(),
                                  [&](const OpenApp& app) { return app.exe == exe; });
        if (listed) continue;
        std::string name = app_display_name(exe);
        apps.push_back(OpenApp{std::move(exe), std::move(name), window.title});
    }

    std::vector<std::pair<std::string, OpenApp>> keyed;
    keyed.reserve(apps.size());
    for (auto& app : apps) keyed.emplace_back(to_lower(app.name), std::move(app));
    // std::string compares its bytes as unsigned values, which orders UTF-8 by code point.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    apps.clear();
    for (auto& [key, app] : keyed) apps.push_back(std::move(app));
    return apps;
}

void to_json(nlohmann::ordered_json& json, const OpenApp& app) {
    json = nlohmann::ordered_json{{"exe", app.exe}, {"name", app.name}, {"title", app.title}};
}

std::string open_apps_reply(const ProcessTable& processes, const WindowList& windows) {
    nlohmann::ordered_json reply = nlohmann::ordered_json::array();
    for (const auto& app : list_open_apps(processes, windows)) reply.push_back(app);
    return compact_json(reply);
}

}  // namespace vantorel
