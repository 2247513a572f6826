/*
 * Checks how browser window titles become tab rows. clean_tab_title strips a trailing browser
 * name, profile, page count, unread count and invisible marks. tab_site_name picks a short site
 * label. browser_display_name maps an executable name to one display name or to none.
 * tabs_from_windows joins a process table with the open windows and keeps only windows whose
 * process maps to a browser. The OpenTab JSON form is checked for key order, and each table row
 * runs under SCOPED_TRACE so a failure names its row.
 */
#include "browsers/browser_tabs.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantorel {
namespace {

// One row of the cleaning table: what labels a failure, window_title is the raw input and cleaned
// is the exact expected output.
struct CleanCase {
    const char* what;
    std::string window_title;
    std::string cleaned;
};

TEST(CleanTabTitle, RemovesBrowserProfileCountsAndInvisibleMarks) {
    // With two browser names in a row, whether both go depends on which name ends the title.
    // Profile text matches case-sensitively. An unread count needs the space after its
    // parentheses. A zero width space and a direction mark are removed, but a zero width joiner is
    // not. A browser name with a separator before it goes even when nothing is left, while a bare
    // name with no separator stays.
    const CleanCase cases[] = {
        {"Chromium on Debian", "Debian News - Chromium", "Debian News"},
        {"Firefox on Debian, em dash", "Debian News \u2014 Mozilla Firefox", "Debian News"},
        {"another browser's name goes too", "Page - Mozilla Firefox", "Page"},
        {"earlier row last: both names go", "Page - Mozilla Firefox - Google Chrome", "Page"},
        {"later row last: only it goes", "Page - Google Chrome - Mozilla Firefox",
         "Page - Google Chrome"},
        {"profile after the browser", "Mail - Personal - Microsoft Edge", "Mail"},
        {"numbered profile", "Mail - Profile 2 - Microsoft Edge", "Mail"},
        {"profile text is case-sensitive", "Mail - personal - Microsoft Edge", "Mail - personal"},
        {"other tail stays", "Mail - Home - Microsoft Edge", "Mail - Home"},
        {"extra pages ending", "Docs and Tips and 3 more pages - Microsoft Edge", "Docs"},
        {"extra page, singular", "Docs and 1 more page - Brave", "Docs"},
        {"' and ' without the ending stays", "Salt and Pepper - Brave", "Salt and Pepper"},
        {"unread count", "(12) Inbox - Chromium", "Inbox"},
        {"empty count", "() Inbox - Chromium", "Inbox"},
        {"letters in parentheses stay", "(beta) Inbox - Chromium", "(beta) Inbox"},
        {"count without the space stays", "(3)Inbox - Chromium", "(3)Inbox"},
        {"mark inside the browser name", "Page - Chro\u200bmium", "Page"},
        {"direction mark inside the profile", "Page - Wo\u200erk", "Page"},
        {"zero width joiner stays", "A\u200dB - Chromium", "A\u200dB"},
        {"only a separator and a name", " - Chromium", ""},
        {"the bare browser name stays", "Chromium", "Chromium"},
    };
    // SCOPED_TRACE puts c.what into any failure message from this iteration, so one broken row
    // does not hide the others.
    for (const CleanCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(clean_tab_title(c.window_title), c.cleaned);
    }
}

TEST(TabSiteName, TakesAShortLastPartElseTheTitlesStart) {
    // Of the parts between separators, the last non-empty one is taken when it is short, and any
    // separator kind counts. Otherwise the first 30 characters are used: "No separator at all in
    // this rather long title" gives "No separator at all in this ra", which is 30 characters. A
    // last part longer than thirty falls back the same way.
    const std::pair<std::string, std::string> cases[] = {
        {"Video title | YouTube", "YouTube"},
        {"A - B \u2014 C \u00b7 Site", "Site"},
        {"Title - ", "Title - "},
        {"No separator at all in this rather long title", "No separator at all in this ra"},
        {"Short - a last part that is much longer than thirty", "Short - a last part that is mu"},
        {"\u010c\u0101\u0161\u0101 - \u0160\u0107\u017e", "\u0160\u0107\u017e"},
    };
    for (const auto& [title, site] : cases) {
        SCOPED_TRACE(title);
        EXPECT_EQ(tab_site_name(title), site);
    }
}

// Matching ignores ASCII case and takes the name with or without one .exe ending. -esr and -bin
// variants map to the same row. Two endings, a .bak after .exe, unknown programs and the empty
// string give nullopt.
TEST(BrowserDisplayName, MapsWindowsAndLinuxExecutablesToOneRow) {
    const std::pair<std::string, std::string> cases[] = {
        {"chrome.exe", "Google Chrome"},
        {"chrome", "Google Chrome"},
        {"CHROME.EXE", "Google Chrome"},
        {"msedge", "Microsoft Edge"},
        {"brave", "Brave"},
        {"firefox-esr", "Mozilla Firefox"},
        {"firefox", "Mozilla Firefox"},
        {"opera", "Opera"},
        {"vivaldi-bin", "Vivaldi"},
        {"zen", "Zen"},
        {"librewolf", "LibreWolf"},
        {"floorp", "Floorp"},
        {"waterfox", "Waterfox"},
        {"chromium", "Chromium"},
        {"arc.exe", "Arc"},
    };
    for (const auto& [exe, name] : cases) {
        SCOPED_TRACE(exe);
        EXPECT_EQ(browser_display_name(exe), name);
    }
    for (const char* other : {"xterm", "code", "chrome.exe.bak", "", "firefox.exe.exe"}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(browser_display_name(other), std::nullopt);
    }
}

// Process table shared by the tab tests. Each entry's first field is the number that a window's
// last field refers to. 12 is a terminal, and 13 has a mixed-case .exe name, so the lookup must
// ignore case.
ProcessList processes() {
    ProcessList list;
    list.processes = {{10, 1, "chromium", {}, 0},
                      {11, 1, "firefox-esr", {}, 0},
                      {12, 1, "xterm", {}, 0},
                      {13, 1, "Chrome.exe", {}, 0}};
    return list;
}

TEST(TabsFromWindows, KeepsBrowserWindowsOncePerTitleInWindowOrder) {
    // Window 1 ends in a browser name but belongs to the terminal process, so the process decides,
    // not the title. Window 7 cleans to "News", like window 2, and is dropped even though it comes
    // from another browser: the first window in list order wins. Window 10 keeps its invalid byte
    // as U+FFFD instead of being skipped.
    const std::vector<OpenWindow> windows = {
        {"Terminal - Chromium", 1, 12},  // not a browser
        {"News - Chromium", 2, 10},
        {"Bank \u2014 Mozilla Firefox Private Browsing", 3, 11},  // private
        {"New Incognito Tab - Chromium", 4, 10},                  // private, any case
        {"   ", 5, 10},                                           // blank
        {"Mail - Google Chrome", 6, 13},
        {"News - Mozilla Firefox", 7, 11},      // same title as window 2
        {"Lost - Chromium", 8, 99},             // process not in the table
        {" - Chromium", 9, 10},                 // nothing left
        {"Bad \xff title - Chromium", 10, 10},  // invalid UTF-8
    };
    // Each tab holds the browser from the process, the cleaned title, the site and the window
    // number. Site equals title here because these titles have no separator and are under thirty
    // characters.
    const std::vector<OpenTab> expected = {
        {"Chromium", "News", "News", 2},
        {"Google Chrome", "Mail", "Mail", 6},
        {"Chromium", "Bad \ufffd title", "Bad \ufffd title", 10},
    };
    EXPECT_EQ(tabs_from_windows(processes(), windows), expected);
}

TEST(TabsFromWindows, NoBrowserWindowsGiveNoTabs) {
    EXPECT_TRUE(tabs_from_windows(processes(), {}).empty());
    // A window whose process is missing from the table gives no tab, so an empty table drops every
    // window.
    EXPECT_TRUE(tabs_from_windows({}, {{"News - Chromium", 1, 10}}).empty());
}

TEST(OpenTabJson, HasBrowserTitleAndSiteInOrder) {
    // ordered_json keeps insertion order, so the exact dump checks the key order. The window
    // number is not written.
    nlohmann::ordered_json json = OpenTab{"Chromium", "Page", "Site", 7};
    EXPECT_EQ(json.dump(), R"({"browser":"Chromium","title":"Page","site":"Site"})");
}

}  // namespace
}  // namespace vantorel
