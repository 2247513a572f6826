#pragma once
// The open programs, one entry per program that shows a titled window, for the follow-list
// editor's "add a program" choice (the page's open_apps command).

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/process_table.hpp"
#include "platform/window_list.hpp"

namespace vantorel {

struct OpenApp {
    std::string exe;    // the executable's file name as the process table has it, lower-cased
    std::string name;   // display name made from `exe` ("chrome.exe" gives "Chrome")
    std::string title;  // title of the program's first window in the window list, untrimmed

    bool operator==(const OpenApp&) const = default;
};

// Shell, system and overlay programs that are never offered, compared with `exe` exactly.
inline constexpr std::array<std::string_view, 15> hidden_app_exes{
    "applicationframehost.exe",
    "conhost.exe",
    "ctfmon.exe",
    "dwm.exe",
    "explorer.exe",
    "gamebar.exe",
    "lockapp.exe",
    "msedgewebview2.exe",
    "nvidia overlay.exe",
    "searchhost.exe",
    "shellexperiencehost.exe",
    "startmenuexperiencehost.exe",
    "systemsettings.exe",
    "textinputhost.exe",
    "widgets.exe",
};

// Pure: the display name of a lower-cased executable name. Every trailing ".exe" goes, then
// everything from the first '_' or '-'; the first character of what is left is upper-cased by
// Unicode rules ("ß" gives "SS"). Empty when nothing is left.
std::string app_display_name(std::string_view exe);

// One entry per program with a visible window whose title is not blank, this program's own
// windows and `hidden_app_exes` left out; a window whose process is not in the table (it
// started after the table was read, or its pid is unknown) is left out too. Reads `processes`
// once, then `windows` once; nothing is kept between calls. Sorted by the lower-cased display
// name, byte for byte; entries with equal names keep the window list's order. Any thread; it
// blocks while the window list is read, so the command layer runs it on the blocking pool.
std::vector<OpenApp> list_open_apps(const ProcessTable& processes, const WindowList& windows);

// The JSON form: {"exe", "name", "title"}, in this order.
void to_json(nlohmann::ordered_json& json, const OpenApp& app);

// The open_apps command's reply: the compact JSON array of `list_open_apps`. Text that is not
// valid UTF-8 is written with U+FFFD in its place instead of failing.
std::string open_apps_reply(const ProcessTable& processes, const WindowList& windows);

}  // namespace vantorel
