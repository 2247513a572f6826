#pragma once
// The open browser tabs, read from the browsers' window titles alone. A browser window's title
// is the title of the page in its active tab, followed by the browser's name and sometimes a
// profile name or a count of further pages; tabs_from_windows cleans each title down to the
// page's own title and gives one tab per distinct title.
//
// Pure where it takes its lists; open_browser_tabs and find_site_title read the system's
// process table and window list themselves and block while they do (the page's commands run
// them on the runtime's blocking pool). Nothing is kept between calls; nothing fails.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "browsers/browser_sources.hpp"
#include "platform/process_table.hpp"
#include "platform/window_list.hpp"

namespace vantorel {

// One known browser: its display name and the executable file names (lower case) of its
// processes. The Windows names stay on Linux too, for browsers run under Wine; the Linux
// builds of the same browsers map to the same rows.
struct KnownBrowser {
    std::string_view display_name;
    std::array<std::string_view, 4> executables;  // unused places are empty
};

// In the order the title cleaning tries the names: the eleven browsers the program has always
// known, then Chromium, which Debian ships.
inline constexpr std::array<KnownBrowser, 12> known_browsers{{
    {"Google Chrome", {"chrome.exe", "chrome", "google-chrome", ""}},
    {"Microsoft Edge", {"msedge.exe", "msedge", "microsoft-edge", ""}},
    {"Brave", {"brave.exe", "brave", "brave-browser", ""}},
    {"Mozilla Firefox", {"firefox.exe", "firefox", "firefox-esr", "firefox-bin"}},
    {"Opera", {"opera.exe", "opera", "", ""}},
    {"Vivaldi", {"vivaldi.exe", "vivaldi-bin", "vivaldi", ""}},
    {"Arc", {"arc.exe", "", "", ""}},
    {"Zen", {"zen.exe", "zen", "zen-bin", ""}},
    {"LibreWolf", {"librewolf.exe", "librewolf", "librewolf-bin", ""}},
    {"Floorp", {"floorp.exe", "floorp", "floorp-bin", ""}},
    {"Waterfox", {"waterfox.exe", "waterfox", "waterfox-bin", ""}},
    {"Chromium", {"chromium.exe", "chromium", "chromium-browser", ""}},
}};

// A window whose lower-cased title contains one of these is a private window and gives no tab.
inline constexpr std::array<std::string_view, 3> private_markers{"inprivate", "private browsing",
                                                                 "incognito"};

// The display name of the browser whose executable file name this is (compared lower-cased),
// or none.
std::optional<std::string_view> browser_display_name(std::string_view executable_name);

// One tab per distinct cleaned title, in window-list order, from the windows whose process (by
// pid, in `processes`) is a known browser; private windows, blank titles and titles that clean
// down to nothing give none. A title that is not valid UTF-8 has U+FFFD in place of the bad
// bytes. Neither list is changed.
std::vector<OpenTab> tabs_from_windows(const ProcessList& processes,
                                       const std::vector<OpenWindow>& windows);

// The page title cleaned of the browser's name, the profile name at its end, the "and N more
// pages" ending and a leading "(N) " count; the step that tabs_from_windows applies to every
// browser window, exposed for its tests. Empty when nothing is left.
std::string clean_tab_title(std::string_view window_title);

// The site name of a cleaned title: its last part when it has two or more parts (split at
// every title separator) and that part has at most 30 characters; otherwise its first 30
// characters.
std::string tab_site_name(std::string_view cleaned_title);

// The tabs of the running system: the process table read once, then the window list once.
std::vector<OpenTab> open_browser_tabs(const ProcessTable& processes, const WindowList& windows);

// The open_tabs command's reply: the compact JSON array of open_browser_tabs, each tab as
// {"browser", "title", "site"} in this order.
std::string open_tabs_reply(const ProcessTable& processes, const WindowList& windows);

// The site_title command's work: page_title of the first open tab whose lower-cased title
// contains `needle` (the trimmed, lower-cased matches text), with `matches` trimmed as the site
// text and `strip` as written; none when no tab contains it.
std::optional<std::string> find_site_title(const ProcessTable& processes, const WindowList& windows,
                                           std::string_view needle, std::string_view matches,
                                           std::string_view strip);

// The engine's tab source over tabs_from_windows.
class WindowBrowserTabs final : public BrowserTabs {
  public:
    std::vector<OpenTab> tabs_from_windows(const ProcessList& processes,
                                           const std::vector<OpenWindow>& windows) const override {
        return vantorel::tabs_from_windows(processes, windows);
    }
};

void to_json(nlohmann::ordered_json& json, const OpenTab& tab);

}  // namespace vantorel
