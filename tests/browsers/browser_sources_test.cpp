// A real browser on a private desktop: Debian's Chromium, started with accessibility on, shows
// pages of a local HTTP server. Its windows give the tabs, its accessibility tree the address
// of each window, and its player a media session; a GTK program's tree, as GTK serves it under
// a reparenting window manager, the addresses of its windows; and browser-named xterms give the
// tabs their titles make, in a sandbox as well. (The address bar reader's choice of a window's
// frame, against a stand-in browser's tree, is tested in tests/platform/linux.)

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "browsers/browser_tabs.hpp"
#include "browsers/page_address.hpp"
#include "fakes/accessibility_bus.hpp"
#include "fakes/dbus_session.hpp"
#include "fakes/file_bytes.hpp"
#include "fakes/http_server.hpp"
#include "fakes/main_loop.hpp"
#include "fakes/media_players.hpp"
#include "fakes/x_session.hpp"
#include "open_apps/open_apps.hpp"
#include "platform/linux/address_bar_atspi.hpp"
#include "platform/linux/media_sessions_mpris.hpp"
#include "platform/linux/process_table_linux.hpp"
#include "platform/linux/window_list_x11.hpp"

namespace vantorel {
namespace {

using namespace std::chrono_literals;
using testing::AccessibilityBus;
using testing::ChildProcess;
using testing::DbusSession;
using testing::DefaultMainLoop;
using testing::desktop_environment;
using testing::eventually;
using testing::FakeHttpServer;
using testing::TempDir;
using testing::window_now;
using testing::XSession;

Environment bus_environment(const std::string& address) {
    return [address](std::string_view name) -> std::optional<std::string> {
        if (name == "DBUS_SESSION_BUS_ADDRESS") return address;
        return std::nullopt;
    };
}

XSession::Options with_window_manager() {
    XSession::Options options;
    options.window_manager = true;
    return options;
}

std::vector<OpenTab> read_tabs(const XSession& x) {
    return open_browser_tabs(LinuxProcessTable(), X11WindowList(x.environment()));
}

// The window titled `title` in the window list of `x`, once it is there.
std::optional<OpenWindow> wait_for_window(const XSession& x, std::string_view title,
                                          std::chrono::milliseconds limit = 90s) {
    std::optional<OpenWindow> found;
    eventually(
        [&] {
            for (const OpenWindow& open : X11WindowList(x.environment()).list_open_windows()) {
                if (open.title == title) found = open;
            }
            return found.has_value();
        },
        limit);
    return found;
}

// Whether `bar` comes to read `expected` in the address bar of `window` within `limit`;
// `address` holds the last reading.
bool comes_to_read(const AtspiAddressBar& bar, const OpenWindow& window,
                   const std::string& expected, std::optional<std::string>& address,
                   std::chrono::milliseconds limit = 60s) {
    return eventually(
        [&] {
            address = bar.address_bar_url(window);
            return address == expected;
        },
        limit);
}

const OpenTab* find_tab(const std::vector<OpenTab>& tabs, std::string_view title) {
    for (const OpenTab& tab : tabs) {
        if (tab.title == title) return &tab;
    }
    return nullptr;
}

// GTK reports a window's frame with the decorations that a reparenting window manager put
// around the window, so no frame of a GTK browser was ever at its window's place and none of
// its windows gave an address, normal or maximised. Both windows here have one title, so only
// their places can tell them apart.
TEST(GtkBrowser, WindowsFramedByTheWindowManagerGiveTheirAddressesNormalOrMaximised) {
    XSession x(with_window_manager());
    DbusSession bus;
    AccessibilityBus a11y;
    ChildProcess browser = testing::start_gtk_stand_in_browser(
        x, bus.address(), a11y,
        {{"Framed - GTK", "https://normal.example/", 100, 80, 400, 300, false},
         {"Framed - GTK", "https://maximised.example/", 0, 0, 400, 300, true}});
    const X11WindowList windows(x.environment());
    std::optional<OpenWindow> normal;
    std::optional<OpenWindow> maximised;
    for (const OpenWindow& open : windows.list_open_windows()) {
        const auto now = windows.window_now(open.window);
        if (open.title != "Framed - GTK" || !now) continue;
        (now->place.inner.width > 600 ? maximised : normal) = open;
        // Framed: the window manager's decorations are around it.
        EXPECT_NE(now->place.outer, now->place.inner);
    }
    ASSERT_TRUE(normal && maximised) << "the GTK windows are listed";

    const AtspiAddressBar bar(desktop_environment(x, a11y), normalize_address, window_now(x));
    std::optional<std::string> address;
    // GTK serves its tree once its main loop runs.
    EXPECT_TRUE(comes_to_read(bar, *normal, "https://normal.example/", address))
        << address.value_or("(none)");
    EXPECT_EQ(bar.address_bar_url(*maximised), "https://maximised.example/");
    browser.stop();
}

// A browser window with no frame of its own in the tree (its tree not there yet) that lies
// exactly where another of the browser's windows lies, as two maximised windows do, was given
// that window's address: the other's frame covers both as well. Such a frame is taken only by
// its name, the window's title: the framed windows still give their own addresses, the
// frameless ones none, normal or maximised.
TEST(GtkBrowser, AWindowWithoutAFrameWhereAnotherWindowLiesGivesNoneNormalOrMaximised) {
    XSession x(with_window_manager());
    DbusSession bus;
    AccessibilityBus a11y;
    ChildProcess browser = testing::start_gtk_stand_in_browser(
        x, bus.address(), a11y,
        {{"Normal page - GTK", "https://normal.example/", 100, 80, 400, 300, false},
         {"Normal blank - GTK", "", 100, 80, 400, 300, false, false},
         {"Maximised page - GTK", "https://maximised.example/", 0, 0, 400, 300, true},
         {"Maximised blank - GTK", "", 0, 0, 400, 300, true, false}});
    const X11WindowList windows(x.environment());
    std::map<std::string, OpenWindow> listed;
    std::map<std::string, WindowPlace> places;
    const auto at_one_place = [&](const char* kind) {
        const std::string page = kind + std::string(" page - GTK");
        const std::string blank = kind + std::string(" blank - GTK");
        return listed.count(page) && listed.count(blank) && places[blank] == places[page];
    };
    // The window manager may tell a window's maximised state before it gives it its place.
    ASSERT_TRUE(eventually([&] {
        listed.clear();
        places.clear();
        for (const OpenWindow& open : windows.list_open_windows()) {
            if (const auto now = windows.window_now(open.window)) {
                listed[open.title] = open;
                places[open.title] = now->place;
            }
        }
        return at_one_place("Normal") && at_one_place("Maximised") &&
               places["Maximised page - GTK"].inner.width > 600;
    })) << "each frameless window lies where the framed one does";
    // Framed by the window manager.
    EXPECT_NE(places["Normal page - GTK"].outer, places["Normal page - GTK"].inner);
    EXPECT_NE(places["Maximised page - GTK"].outer, places["Maximised page - GTK"].inner);

    const AtspiAddressBar bar(desktop_environment(x, a11y), normalize_address, window_now(x));
    std::optional<std::string> address;
    // GTK serves its tree once its main loop runs.
    EXPECT_TRUE(comes_to_read(bar, listed["Normal page - GTK"], "https://normal.example/", address))
        << address.value_or("(none)");
    EXPECT_EQ(bar.address_bar_url(listed["Maximised page - GTK"]), "https://maximised.example/");
    EXPECT_EQ(bar.address_bar_url(listed["Normal blank - GTK"]), std::nullopt);
    EXPECT_EQ(bar.address_bar_url(listed["Maximised blank - GTK"]), std::nullopt);
    browser.stop();
}

TEST(BrowserWindows, XtermsNamedAsBrowsersGiveTheTabsTheirTitlesMake) {
    XSession x(with_window_manager());
    TempDir programs;
    struct Window {
        std::string program;
        std::string title;
    };
    const Window windows[] = {
        {"chromium", "Release notes - Chromium"},
        {"firefox-esr", "(3) Mail \u2014 Mozilla Firefox"},
        {"firefox-esr", "Bank \u2014 Mozilla Firefox Private Browsing"},
        {"vivaldi-bin", "Docs and 2 more pages - Vivaldi"},
        {"xterm", "Terminal - Chromium"},
    };
    std::vector<ChildProcess> running;
    for (const Window& window : windows) {
        // A copy, not a link: the process table names a process by its executable's file.
        const auto program = programs.path() / window.program;
        if (!std::filesystem::exists(program)) {
            std::filesystem::copy_file("/usr/bin/xterm", program);
        }
        running.push_back(x.start_client({program.string(), "-T", window.title}));
    }

    std::vector<OpenTab> tabs;
    ASSERT_TRUE(eventually([&] {
        tabs = read_tabs(x);
        return tabs.size() >= 3;
    }));
    ASSERT_EQ(tabs.size(), 3u);
    ASSERT_NE(find_tab(tabs, "Release notes"), nullptr);
    EXPECT_EQ(find_tab(tabs, "Release notes")->browser, "Chromium");
    ASSERT_NE(find_tab(tabs, "Mail"), nullptr);
    EXPECT_EQ(find_tab(tabs, "Mail")->browser, "Mozilla Firefox");
    ASSERT_NE(find_tab(tabs, "Docs"), nullptr);
    EXPECT_EQ(find_tab(tabs, "Docs")->browser, "Vivaldi");
    EXPECT_EQ(open_tabs_reply(LinuxProcessTable(), X11WindowList(x.environment())).find("Bank"),
              std::string::npos);
    for (auto& process : running) process.stop();
}

TEST(BrowserWindows, ASandboxedBrowserGivesItsTabAndItsProgram) {
    XSession x(with_window_manager());
    TempDir programs;
    const auto program = programs.path() / "chromium";
    std::filesystem::copy_file("/usr/bin/xterm", program);
    // As Flatpak runs a browser: in a pid namespace of its own, so that the pid it writes on its
    // window names no process out here.
    ChildProcess sandbox =
        x.start_client({"bwrap", "--dev-bind", "/", "/", "--unshare-pid", "--die-with-parent",
                        program.string(), "-T", "Sandboxed page - Chromium"});

    std::vector<OpenTab> tabs;
    ASSERT_TRUE(eventually([&] {
        tabs = read_tabs(x);
        return find_tab(tabs, "Sandboxed page") != nullptr;
    })) << "no tab of the sandboxed browser";
    EXPECT_EQ(find_tab(tabs, "Sandboxed page")->browser, "Chromium");

    const auto apps = list_open_apps(LinuxProcessTable(), X11WindowList(x.environment()));
    const auto app = std::find_if(apps.begin(), apps.end(),
                                  [](const OpenApp& open) { return open.exe == "chromium"; });
    ASSERT_NE(app, apps.end()) << open_apps_reply(LinuxProcessTable(),
                                                  X11WindowList(x.environment()));
    EXPECT_EQ(app->name, "Chromium");
    EXPECT_EQ(app->title, "Sandboxed page - Chromium");
    sandbox.stop();
}

class RealBrowser : public ::testing::Test {
  protected:
    RealBrowser() : m_x(with_window_manager()) {
        m_page.routes().Get("/page.html", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><head><title>Proto Page</title></head><body>Hello</body></html>",
                            "text/html");
        });
        m_page.start();
    }

    Environment environment() const { return desktop_environment(m_x, m_a11y); }

    ChildProcess start_chromium(const std::string& url,
                                const std::vector<std::string>& extra_arguments = {}) {
        return testing::start_accessible_chromium(m_x, m_bus.address(), m_a11y, m_profile.path(),
                                                  url, extra_arguments);
    }

    XSession m_x;
    DbusSession m_bus;
    AccessibilityBus m_a11y;
    TempDir m_profile;
    FakeHttpServer m_page;
};

TEST_F(RealBrowser, ChromiumGivesItsTabAndThroughItsTreeItsAddress) {
    DefaultMainLoop loop;
    ChildProcess chromium = start_chromium(m_page.url("/page.html"));
    std::vector<OpenTab> tabs;
    ASSERT_TRUE(eventually(
        [&] {
            tabs = read_tabs(m_x);
            return find_tab(tabs, "Proto Page") != nullptr;
        },
        90s))
        << "no Chromium window";
    const OpenTab tab = *find_tab(tabs, "Proto Page");
    EXPECT_EQ(tab.browser, "Chromium");

    std::optional<OpenWindow> window;
    for (const OpenWindow& open : X11WindowList(m_x.environment()).list_open_windows()) {
        if (open.window == tab.window) window = open;
    }
    ASSERT_TRUE(window) << "the tab's window is listed";
    const AtspiAddressBar bar(environment(), normalize_address, window_now(m_x));
    std::optional<std::string> address;
    // Chromium shows the address without "http://", so it reads as an https address.
    const std::string expected =
        "https://127.0.0.1:" + std::to_string(m_page.port()) + "/page.html";
    EXPECT_TRUE(comes_to_read(bar, *window, expected, address)) << address.value_or("(none)");
    // Asked on the loop's thread too (the reads need no main loop of anybody's).
    std::optional<std::string> on_loop;
    loop.run([&] { on_loop = bar.address_bar_url(*window); });
    EXPECT_EQ(on_loop, expected);
    chromium.stop();
}

// Chromium at a device scale factor other than 1 reports its frames in device-independent
// pixels, so none was ever at its window's place and no address was read.
TEST_F(RealBrowser, ChromiumAtTwiceTheDensityGivesItsAddress) {
    ChildProcess chromium =
        start_chromium(m_page.url("/page.html"), {"--force-device-scale-factor=2"});
    const auto window = wait_for_window(m_x, "Proto Page - Chromium");
    ASSERT_TRUE(window) << "no Chromium window";
    const AtspiAddressBar bar(environment(), normalize_address, window_now(m_x));
    std::optional<std::string> address;
    // Chromium shows the address without "http://", so it reads as an https address.
    const std::string expected =
        "https://127.0.0.1:" + std::to_string(m_page.port()) + "/page.html";
    EXPECT_TRUE(comes_to_read(bar, *window, expected, address, 90s)) << address.value_or("(none)");
    chromium.stop();
}

// The program's engine asks for address bars on a thread of its own while its GTK thread runs
// the default main loop. When libatspi read the tree, whose connections that loop carries, a
// read on another thread than the loop's had a connection handled by two threads at once: the
// loop took replies that the read was waiting for (reads gave none), and libdbus aborted the
// program on a watch that the other thread had replaced ("watch != NULL"). Asked beside a
// running main loop, every read must give the address.
TEST_F(RealBrowser, ReadsBesideTheDefaultMainLoopGiveTheAddressEveryTime) {
    ChildProcess chromium = start_chromium(m_page.url("/page.html"));
    const auto window = wait_for_window(m_x, "Proto Page - Chromium");
    ASSERT_TRUE(window) << "no Chromium window";
    const std::string expected =
        "https://127.0.0.1:" + std::to_string(m_page.port()) + "/page.html";

    ChildProcess::Options options;
    options.quiet = false;
    options.environment = {{"AT_SPI_BUS_ADDRESS", m_a11y.address()}};
    ChildProcess reader({ADDRESS_BAR_READER, std::to_string(window->window),
                         std::to_string(window->pid), window->title, expected, "300"},
                        options);
    EXPECT_EQ(reader.wait_for_exit(240s), 0)
        << "the reader broke off, missed a read, or was ended by a signal";
    reader.stop();
    chromium.stop();
}

TEST_F(RealBrowser, AWindowWithoutAnAccessibilityTreeGivesNone) {
    DefaultMainLoop loop;
    ChildProcess xterm = m_x.start_client({"xterm", "-T", "Plain - Chromium"});
    std::optional<OpenWindow> window;
    ASSERT_TRUE(eventually([&] {
        for (const OpenWindow& open : X11WindowList(m_x.environment()).list_open_windows()) {
            if (open.title == "Plain - Chromium") window = open;
        }
        return window.has_value();
    }));
    const AtspiAddressBar bar(environment(), normalize_address, window_now(m_x));
    EXPECT_EQ(bar.address_bar_url(*window), std::nullopt);
    EXPECT_EQ(bar.address_bar_url(OpenWindow{"Plain - Chromium", 0, window->pid}), std::nullopt);
    EXPECT_EQ(bar.address_bar_url(OpenWindow{"Plain - Chromium", window->window, 0}), std::nullopt)
        << "no process to ask";
    xterm.stop();
}

// A gate a page's request waits at until the test opens it.
struct Gate {
    std::mutex mutex;
    std::condition_variable opened_changed;
    bool opened = false;

    void open() {
        {
            std::lock_guard lock(mutex);
            opened = true;
        }
        opened_changed.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex);
        opened_changed.wait(lock, [this] { return opened; });
    }
};

// Opens the gate when it goes, so a server never waits on a test that has ended.
struct GateOpener {
    std::shared_ptr<Gate> gate;
    ~GateOpener() { gate->open(); }
};

TEST_F(RealBrowser, AWindowWhoseTitleChangedBeforeTheReadGivesItsOwnAddressOrNone) {
    DefaultMainLoop loop;
    auto retitle = std::make_shared<Gate>();
    FakeHttpServer pages;
    pages.routes().Get("/first.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><head><title>First Window</title></head><body>1</body></html>",
                        "text/html");
    });
    // The second page takes its new title from the server, which gives it when the test says.
    pages.routes().Get("/second.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(
            "<html><head><title>Second Window</title></head><body>2<script>"
            "fetch('/retitle').then(r => r.text()).then(t => { document.title = t; });"
            "</script></body></html>",
            "text/html");
    });
    pages.routes().Get("/retitle", [retitle](const httplib::Request&, httplib::Response& res) {
        retitle->wait();
        res.set_content("Renamed Window", "text/plain");
    });
    pages.start();
    GateOpener opener{retitle};

    // The first window comes first in Chromium's accessibility tree.
    ChildProcess chromium = start_chromium(pages.url("/first.html"));
    const auto first = wait_for_window(m_x, "First Window - Chromium");
    ASSERT_TRUE(first) << "no first Chromium window";
    ChildProcess handing_over = start_chromium(pages.url("/second.html"), {"--new-window"});
    const auto second = wait_for_window(m_x, "Second Window - Chromium");
    ASSERT_TRUE(second) << "no second Chromium window";
    ASSERT_EQ(second->pid, first->pid) << "one browser process shows both";

    const AtspiAddressBar bar(environment(), normalize_address, window_now(m_x));
    const AtspiAddressBar bar_without_titles(environment(), normalize_address, {});
    // Chromium shows the addresses without "http://", so they read as https addresses.
    const std::string base = "https://127.0.0.1:" + std::to_string(pages.port());
    std::optional<std::string> address;
    ASSERT_TRUE(comes_to_read(bar, *second, base + "/second.html", address, 90s))
        << "the second window's address bar: " << address.value_or("(none)");
    ASSERT_TRUE(eventually([&] { return bar.address_bar_url(*first) == base + "/first.html"; }))
        << "the first window's address bar";

    // The second window takes its new title after the window list read it as `second`: on
    // the screen, and then in the accessibility tree.
    retitle->open();
    const auto renamed = wait_for_window(m_x, "Renamed Window - Chromium", 60s);
    ASSERT_TRUE(renamed) << "the second window kept its title";
    ASSERT_EQ(renamed->window, second->window);
    ASSERT_TRUE(comes_to_read(bar_without_titles, *renamed, base + "/second.html", address))
        << "the renamed window's address bar: " << address.value_or("(none)");

    // Read with the title it had, the window still gives its own address, never the first
    // window's; without a way to ask for its title now, none.
    EXPECT_EQ(bar.address_bar_url(*second), base + "/second.html");
    EXPECT_EQ(bar_without_titles.address_bar_url(*second), std::nullopt);

    // A third window of the first one's title, showing another address: by its title alone
    // the first window cannot be told from it (none); by its place it gives its own address
    // (or none, where both windows share one place), never the third one's.
    ChildProcess handing_over_again =
        start_chromium(pages.url("/first.html?again"), {"--new-window"});
    std::optional<OpenWindow> third;
    ASSERT_TRUE(eventually(
        [&] {
            for (const OpenWindow& open : X11WindowList(m_x.environment()).list_open_windows()) {
                if (open.title == "First Window - Chromium" && open.window != first->window) {
                    third = open;
                }
            }
            return third.has_value();
        },
        60s))
        << "no third Chromium window";
    ASSERT_TRUE(comes_to_read(bar, *third, base + "/first.html?again", address))
        << "the third window's address bar: " << address.value_or("(none)");
    EXPECT_EQ(bar_without_titles.address_bar_url(*first), std::nullopt);
    address = bar.address_bar_url(*first);
    EXPECT_TRUE(address == base + "/first.html" || address == std::nullopt)
        << address.value_or("(none)");
    chromium.stop();
}

TEST_F(RealBrowser, ChromiumPlayingAToneIsAMediaSessionNamedChromium) {
    TempDir media;
    testing::make_tone(media.path() / "tone.flac", 120, {});
    const std::string tone = testing::read_bytes(media.path() / "tone.flac");
    ASSERT_FALSE(tone.empty());
    FakeHttpServer pages;
    pages.routes().Get("/tone.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(
            "<html><head><title>Tone Page</title></head><body>"
            "<audio src=\"/tone.flac\" autoplay loop></audio></body></html>",
            "text/html");
    });
    pages.routes().Get("/tone.flac", [tone](const httplib::Request&, httplib::Response& res) {
        res.set_content(tone, "audio/flac");
    });
    pages.start();

    ChildProcess chromium =
        start_chromium(pages.url("/tone.html"), {"--autoplay-policy=no-user-gesture-required"});
    const MprisMediaSessions sessions(bus_environment(m_bus.address()));
    std::optional<MediaSession> playing;
    EXPECT_TRUE(eventually(
        [&] {
            for (const MediaSession& session : sessions.read_media_sessions()) {
                if (session.title == "Tone Page" && session.playing) playing = session;
            }
            return playing.has_value();
        },
        90s))
        << "Chromium's player did not show up on the bus";
    if (playing) {
        EXPECT_EQ(playing->source, "Chromium");
    }
    chromium.stop();
}

}  // namespace
}  // namespace vantorel
