#include "open_apps/open_apps.hpp"

#include <gtest/gtest.h>

#include <utility>

#include "fakes/fake_process_table.hpp"

namespace vantorel {
namespace {

using testing::FakeProcessTable;

constexpr std::uint32_t own_pid = FakeProcessTable::default_own_pid;

class FakeWindowList final : public WindowList {
  public:
    explicit FakeWindowList(std::vector<OpenWindow> windows) : m_windows(std::move(windows)) {}
    std::vector<OpenWindow> list_open_windows() const override { return m_windows; }

  private:
    std::vector<OpenWindow> m_windows;
};

ProcessInfo process(std::uint32_t pid, std::string name) {
    ProcessInfo info;
    info.pid = pid;
    info.name = std::move(name);
    return info;
}

OpenWindow window(std::uint32_t pid, std::string title) {
    static WindowHandle next = 1;
    return OpenWindow{std::move(title), next++, pid};
}

TEST(OpenApps, OneEntryPerVisibleProgramSortedByName) {
    struct Case {
        const char* name;
        std::vector<ProcessInfo> processes;
        std::vector<OpenWindow> windows;
        std::vector<OpenApp> expected;
    };
    const Case cases[] = {
        {"no windows", {process(1, "code")}, {}, {}},
        {"blank titles are not programs",
         {process(1, "code")},
         {window(1, " \t\u00A0\u3000"), window(1, "")},
         {}},
        {"untrimmed title of the first window",
         {process(1, "code")},
         {window(1, " \u00A0main.cpp - Code "), window(1, "other")},
         {{"code", "Code", " \u00A0main.cpp - Code "}}},
        {"own windows left out",
         {process(own_pid, "vantorel"), process(1, "code")},
         {window(own_pid, "Vantorel"), window(1, "editor")},
         {{"code", "Code", "editor"}}},
        {"window without a known process left out",
         {process(1, "code")},
         {window(0, "no pid"), window(7, "started later"), window(1, "editor")},
         {{"code", "Code", "editor"}}},
        {"hidden shell programs, in any letter case",
         {process(1, "Explorer.EXE"), process(2, "NVIDIA Overlay.exe"), process(3, "dwm.exe")},
         {window(1, "Files"), window(2, "Overlay"), window(3, "DWM")},
         {}},
        {"capitals lower-cased, only the first letter raised",
         {process(1, "CHROME.EXE")},
         {window(1, "Tab")},
         {{"chrome.exe", "Chrome", "Tab"}}},
        {"names differing in case are one program",
         {process(1, "Code.exe"), process(2, "code.exe")},
         {window(1, "first"), window(2, "second")},
         {{"code.exe", "Code", "first"}}},
        {"sorted by lower-cased display name",
         {process(1, "zed"), process(2, "Alacritty"), process(3, "ßtool"), process(4, "émacs")},
         {window(1, "z"), window(2, "a"), window(3, "s"), window(4, "e")},
         {{"alacritty", "Alacritty", "a"},
          {"ßtool", "SStool", "s"},
          {"zed", "Zed", "z"},
          {"émacs", "Émacs", "e"}}},
        {"equal display names keep window order",
         {process(1, "app-helper.exe"), process(2, "app.exe"), process(3, "app_x")},
         {window(1, "helper"), window(2, "main"), window(3, "x")},
         {{"app-helper.exe", "App", "helper"}, {"app.exe", "App", "main"}, {"app_x", "App", "x"}}},
        {"name made of separators only is still listed",
         {process(1, "-daemon.exe"), process(2, "bash")},
         {window(1, "d"), window(2, "b")},
         {{"-daemon.exe", "", "d"}, {"bash", "Bash", "b"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(list_open_apps(FakeProcessTable(c.processes), FakeWindowList(c.windows)),
                  c.expected);
    }
}

TEST(OpenApps, DisplayNameDropsExtensionsAndSuffixes) {
    struct Case {
        std::string_view exe;
        std::string_view expected;
    };
    const Case cases[] = {
        {"chrome.exe", "Chrome"},
        {"code", "Code"},
        {"setup.exe.exe", "Setup"},
        {"app.exe.bak", "App.exe.bak"},
        {"steam_webhelper.exe", "Steam"},
        {"obs-studio", "Obs"},
        {"-x.exe", ""},
        {"_", ""},
        {".exe", ""},
        {"ßig", "SSig"},
        {"čaj.exe", "Čaj"},
        {"1password.exe", "1password"},
        {"x\xff.exe", "X\xff"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exe);
        EXPECT_EQ(app_display_name(c.exe), c.expected);
    }
}

TEST(OpenApps, ReplyIsCompactJsonWithKeysInOrder) {
    FakeProcessTable processes({process(1, "Code.exe"), process(2, "bad\xff")});
    FakeWindowList windows({window(1, "Čaj \"quoted\""), window(2, "title \xfe")});
    EXPECT_EQ(open_apps_reply(processes, windows),
              "[{\"exe\":\"bad\xEF\xBF\xBD\",\"name\":\"Bad\xEF\xBF\xBD\","
              "\"title\":\"title \xEF\xBF\xBD\"},"
              "{\"exe\":\"code.exe\",\"name\":\"Code\",\"title\":\"Čaj \\\"quoted\\\"\"}]");
    EXPECT_EQ(open_apps_reply(FakeProcessTable(), FakeWindowList({})), "[]");
}

}  // namespace
}  // namespace vantorel
