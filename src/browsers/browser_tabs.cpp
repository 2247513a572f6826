/*
 * Reads the open browser tabs from window titles. A window counts only when its process name
 * matches a known browser; its title is then sanitized and dropped if blank or private.
 * clean_tab_title cleans it and tab_site_name gives it a site name. Cleaning strips in a fixed
 * order: invisible marks, trailing browser names, a trailing profile name, an "and N more pages"
 * ending, then a leading unread count. A profile name only sits at the title's end once the
 * browser's name is gone. open_tabs_reply and find_site_title both go through open_browser_tabs,
 * which reads the system's lists afresh on each call.
 */
#include "browsers/browser_tabs.hpp"

#include <algorithm>
#include <utility>

#include "browsers/page_title.hpp"
#include "core/ascii.hpp"
#include "core/json_text.hpp"
#include "core/unicode.hpp"
#include "core/utf8.hpp"

namespace vantorel {

namespace {

// The longest site name kept whole, counted in UTF-8 characters rather than bytes. A longer last
// part falls back to the title's first 30 characters.
constexpr std::size_t max_site_characters = 30;

// Zero width space, left-to-right and right-to-left marks: browsers and pages put them into
// titles, where they would hide a browser or profile name from an exact comparison. The zero
// width non-joiner and joiner belong to the text of some scripts and stay.
constexpr std::array<std::string_view, 3> invisible_characters{"\u200b", "\u200e", "\u200f"};

// These are matched whole; any tail starting with "Profile " (as "Profile 2") counts as well.
constexpr std::array<std::string_view, 5> exact_profile_names{"Personal", "Person 1", "Default",
                                                              "Guest", "Work"};

bool is_profile_name(std::string_view tail) {
    return tail.starts_with("Profile ") ||
           std::find(exact_profile_names.begin(), exact_profile_names.end(), tail) !=
               exact_profile_names.end();
}

// Every occurrence of each mark goes. After an erase the search resumes at the same offset,
// because the bytes that followed have moved into it.
std::string without_invisible_characters(std::string_view title) {
    std::string out(title);
    for (const std::string_view mark : invisible_characters) {
        for (std::size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at)) {
            out.erase(at, mark.size());
        }
    }
    return out;
}

// A marker anywhere in the title counts, case-insensitively, so a page whose own title holds
// "incognito" is skipped too.
bool is_private(std::string_view title) {
    const std::string lower = to_lower(title);
    return std::any_of(private_markers.begin(), private_markers.end(), [&](std::string_view mark) {
        return lower.find(mark) != std::string::npos;
    });
}

}  // namespace

std::optional<std::string_view> browser_display_name(std::string_view executable_name) {
    const std::string lower = to_lower(executable_name);
    for (const KnownBrowser& browser : known_browsers) {
        for (const std::string_view executable : browser.executables) {
            // Unused slots are empty strings; skipping them keeps an empty executable name from
            // matching a row.
            if (!executable.empty() && executable == lower) return browser.display_name;
        }
    }
    return std::nullopt;
}

std::string clean_tab_title(std::string_view window_title) {
    std::string t = without_invisible_characters(window_title);

    // Every browser's name, not only the owner's: a window can carry another browser's name
    // (an installed web app, a renamed build). Each test runs once, in table order.
    for (const KnownBrowser& browser : known_browsers) {
        for (const std::string_view separator : title_separators) {
            std::string ending(separator);
            ending += browser.display_name;
            // Each browser-and-separator pair strips at most once, so "X<sep>Google
            // Chrome<sep>Google Chrome" keeps one name. A later row of the table can still strip a
            // name that an earlier strip uncovered.
            if (t.ends_with(ending)) t.resize(t.size() - ending.size());
        }
    }

    for (const std::string_view separator : title_separators) {
        // Only the last separator is looked at. In "Inbox<sep>Work" the tail "Work" is a profile
        // name and the title becomes "Inbox", while "Inbox<sep>Work items" keeps its tail.
        const std::size_t at = t.rfind(separator);
        if (at != std::string::npos &&
            is_profile_name(std::string_view(t).substr(at + separator.size()))) {
            t.resize(at);
        }
    }

    // "Page and 3 more pages": the count of further pages some browsers append.
    if (const std::size_t and_at = t.find(" and ");
        and_at != std::string::npos && (t.ends_with(" more pages") || t.ends_with(" more page"))) {
        // Cuts at the first " and " in the title, so everything from there to the end goes.
        t.resize(and_at);
    }

    t = trim(t);

    // "(3) Inbox": a leading count of unread items.
    if (t.starts_with('(')) {
        const std::string_view rest = std::string_view(t).substr(1);
        const std::size_t close = rest.find(") ");
        // Only a count made of digits, in parentheses and followed by a space, goes: "(3) Inbox"
        // becomes "Inbox", while "(draft) Notes" stays as it is.
        if (close != std::string_view::npos && is_ascii_digits(rest.substr(0, close))) {
            t = std::string(rest.substr(close + 2));
        }
    }
    // Trimmed again because removing the count can leave spaces at the front, as in "(3)  Inbox".
    return trim(t);
}

std::string tab_site_name(std::string_view cleaned_title) {
    std::vector<std::string> parts{std::string(cleaned_title)};
    // Splits with every separator in turn, each pass splitting all parts of the previous one, so
    // separators of different kinds all count. "Fix bug<sep>repo<sep>GitHub" gives three parts and
    // the site "GitHub".
    for (const std::string_view separator : title_separators) {
        std::vector<std::string> split;
        for (const std::string& part : parts) {
            std::size_t begin = 0;
            for (std::size_t at = part.find(separator); at != std::string::npos;
                 at = part.find(separator, begin)) {
                split.push_back(part.substr(begin, at - begin));
                begin = at + separator.size();
            }
            split.push_back(part.substr(begin));
        }
        parts = std::move(split);
    }
    std::vector<std::string> kept;
    for (const std::string& part : parts) {
        std::string trimmed = trim(part);
        if (!trimmed.empty()) kept.push_back(std::move(trimmed));
    }
    if (kept.size() >= 2 && utf8::length(kept.back()) <= max_site_characters) return kept.back();
    return std::string(utf8::prefix(cleaned_title, max_site_characters));
}

std::vector<OpenTab> tabs_from_windows(const ProcessList& processes,
                                       const std::vector<OpenWindow>& windows) {
    std::vector<OpenTab> tabs;
    for (const OpenWindow& window : windows) {
        const ProcessInfo* process = processes.find(window.pid);
        // A window whose pid is not in the table gives no tab, for example one from a process
        // started after the table was read.
        if (process == nullptr) continue;
        const auto browser = browser_display_name(utf8::sanitize(process->name));
        if (!browser) continue;
        const std::string title = utf8::sanitize(window.title);
        if (is_blank(title) || is_private(title)) continue;

        std::string cleaned = clean_tab_title(title);
        if (cleaned.empty()) continue;
        // Duplicates are found by a linear scan over the tabs kept so far. The first window with a
        // given title keeps its browser and handle.
        const bool seen = std::any_of(tabs.begin(), tabs.end(),
                                      [&](const OpenTab& tab) { return tab.title == cleaned; });
        if (seen) continue;
        std::string site = tab_site_name(cleaned);
        tabs.push_back(
            OpenTab{std::string(*browser), std::move(cleaned), std::move(site), window.window});
    }
    return tabs;
}

std::vector<OpenTab> open_browser_tabs(const ProcessTable& processes, const WindowList& windows) {
    const ProcessList table = processes.list_processes();
    return tabs_from_windows(table, windows.list_open_windows());
}

// The window handle is left out, so the reply holds only the three text fields.
void to_json(nlohmann::ordered_json& json, const OpenTab& tab) {
    json =
        nlohmann::ordered_json{{"browser", tab.browser}, {"title", tab.title}, {"site", tab.site}};
}

std::string open_tabs_reply(const ProcessTable& processes, const WindowList& windows) {
    nlohmann::ordered_json reply = nlohmann::ordered_json::array();
    // When there are no browser windows the reply is an empty JSON array, not an error.
    for (const OpenTab& tab : open_browser_tabs(processes, windows)) reply.push_back(tab);
    return compact_json(reply);
}

std::optional<std::string> find_site_title(const ProcessTable& processes, const WindowList& windows,
                                           std::string_view needle, std::string_view matches,
                                           std::string_view strip) {
    for (const OpenTab& tab : open_browser_tabs(processes, windows)) {
        // `needle` is searched for as given in the lower-cased title, so it matches only when
        // already lower case. The first matching tab in window-list order wins.
        if (to_lower(tab.title).find(needle) != std::string::npos) {
            return page_title(tab.title, trim_view(matches), strip);
        }
    }
    return std::nullopt;
}

}  // namespace vantorel
