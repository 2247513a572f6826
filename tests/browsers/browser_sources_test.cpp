// A real browser on a private desktop: Debian's Chromium, started with accessibility on, shows
// pages of a local HTTP server. Its windows give the tabs, its accessibility tree the address
// of each window, and its player a media session; and browser-named xterms give the tabs their
// titles make, in a sandbox as well.

#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "browsers/browser_tabs.hpp"
#include "browsers/page_address.hpp"
#include "fakes/accessibility_bus.hpp"
#include "fakes/dbus_session.hpp"
#include "fakes/file_bytes.hpp"
#include "fakes/http_server.hpp"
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
using testing::eventually;
using testing::FakeHttpServer;
using testing::TempDir;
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

// The title and place a window has now, read from `x` as the program reads them.
AtspiAddressBar::WindowReader window_now(const XSession& x) {
    return [windows = X11WindowList(x.environment())](WindowHandle window) {
        return windows.window_now(window);
    };
}

// The program's environment on `x` with its accessibility bus at `a11y`.
Environment desktop_environment(const XSession& x, const std::string& a11y) {
    return [display = x.display(), a11y](std::string_view name) -> std::optional<std::string> {
        if (name == "DISPLAY") return display;
        if (name == "AT_SPI_BUS_ADDRESS") return a11y;
        return std::nullopt;
    };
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

// GLib's default main loop on a thread of its own, running from construction to destruction:
// the program's GTK thread.
class DefaultMainLoop {
  public:
    DefaultMainLoop() : m_loop(g_main_loop_new(nullptr, FALSE)) {
        m_thread = std::thread([this] { g_main_loop_run(m_loop); });
        run([] {});
    }
    DefaultMainLoop(const DefaultMainLoop&) = delete;
    DefaultMainLoop& operator=(const DefaultMainLoop&) = delete;
    ~DefaultMainLoop() {
        run([this] { g_main_loop_quit(m_loop); });
        m_thread.join();
        g_main_loop_unref(m_loop);
    }

    // Runs `work` on the loop's thread and waits until it has.
    void run(std::function<void()> work) {
        struct Call {
            std::function<void()> work;
            std::mutex mutex;
            std::condition_variable finished;
            bool done = false;
        };
        Call call;
        call.work = std::move(work);
        g_idle_add(
            [](gpointer data) -> gboolean {
                auto& asked = *static_cast<Call*>(data);
                asked.work();
                // Told under the lock: the asker's `call` goes as soon as it sees `done`.
                std::lock_guard lock(asked.mutex);
                asked.done = true;
                asked.finished.notify_all();
                return G_SOURCE_REMOVE;
            },
            &call);
        std::unique_lock lock(call.mutex);
        call.finished.wait(lock, [&] { return call.done; });
    }

  private:
    GMainLoop* m_loop;
    std::thread m_thread;
};

// A stand-in browser (fakes/stand_in_browser.cpp) on a private X server without a window
// manager, so its windows stay where it puts them, and its tree on a private accessibility bus.
class StandInBrowser : public ::testing::Test {
  protected:
    ChildProcess start_browser(const std::vector<testing::StandInWindow>& windows,
                               std::chrono::milliseconds delay = {}, double scale = 1) {
        return testing::start_stand_in_browser(m_x, m_a11y, windows, delay, scale);
    }

    // The listed window of `title` (the one whose left edge is at `x`, where it is given).
    OpenWindow listed(std::string_view title, std::optional<int> x = std::nullopt) const {
        const X11WindowList windows(m_x.environment());
        for (const OpenWindow& open : windows.list_open_windows()) {
            const auto now = windows.window_now(open.window);
            if (open.title == title && (!x || (now && now->place.inner.x == *x))) return open;
        }
        throw std::runtime_error("no window " + std::string(title));
    }

    // The listed window of `window`'s title at `window`'s place.
    OpenWindow listed(const testing::StandInWindow& window) const {
        const X11WindowList windows(m_x.environment());
        const ScreenPlace place{window.x, window.y, window.width, window.height};
        for (const OpenWindow& open : windows.list_open_windows()) {
            const auto now = windows.window_now(open.window);
            if (open.title == window.title && now && now->place.inner == place) return open;
        }
        throw std::runtime_error("no window " + window.title);
    }

    // A browser's windows, and the address each of the first of them gives (none where it must
    // give none).
    struct Layout {
        const char* name;
        double scale;
        std::vector<testing::StandInWindow> windows;
        std::vector<std::optional<std::string>> addresses;
    };

    // Starts a stand-in browser with each layout in turn and reads every window's address.
    void expect_addresses(const std::vector<Layout>& layouts) {
        for (const Layout& layout : layouts) {
            SCOPED_TRACE(layout.name);
            ChildProcess browser = start_browser(layout.windows, {}, layout.scale);
            const AtspiAddressBar bar(environment(), normalize_address, window_now(m_x));
            for (std::size_t i = 0; i < layout.addresses.size(); ++i) {
                SCOPED_TRACE(layout.windows[i].address);
                EXPECT_EQ(bar.address_bar_url(listed(layout.windows[i])), layout.addresses[i]);
            }
            browser.stop();
        }
    }

    Environment environment() const { return desktop_environment(m_x, m_a11y.address()); }

    XSession m_x;
    AccessibilityBus m_a11y;
};

// The reads ran on the GTK thread: a browser that answered slowly held the window and the tray
// for up to the whole read, and a stopped one until each of its calls ran out. Now the GTK
// thread's loop answers while a read waits for a stopped browser, and the read still ends with
// the address once the browser goes on.
TEST_F(StandInBrowser, AStoppedBrowserLeavesTheMainLoopAnswering) {
    ChildProcess browser = start_browser(
        {{"Stopped page - Stand-in", "https://stopped.example/page", 0, 0, 400, 300}});
    const OpenWindow window = listed("Stopped page - Stand-in");
    const AtspiAddressBar bar(environment(), normalize_address, window_now(m_x), 120s);
    DefaultMainLoop loop;
    ASSERT_EQ(bar.address_bar_url(window), "https://stopped.example/page");

    ASSERT_EQ(::kill(browser.pid(), SIGSTOP), 0);
    auto read = std::async(std::launch::async, [&] { return bar.address_bar_url(window); });
    loop.run([] {});
    EXPECT_EQ(read.wait_for(0s), std::future_status::timeout)
        << "the main loop answered only once the read was over";
    ASSERT_EQ(::kill(browser.pid(), SIGCONT), 0);
    EXPECT_EQ(read.get(), "https://stopped.example/page");
    browser.stop();
}

// A frame was chosen by its name alone: a window whose title changed after the window list
// read it was given the address of another window of the browser that had taken that title.
// The frame is the one at the window's place; several there are told apart by the title the
// window has now; two of one title by their places; without a window, nothing.
TEST_F(StandInBrowser, TheFrameIsTheWindowsOwnNeverAnotherWindowsThatHasItsListedTitle) {
    ChildProcess browser = start_browser({
        {"Renamed - Stand-in", "https://renamed.example/", 0, 0, 400, 300},
        {"Listed - Stand-in", "https://other-window.example/", 450, 0, 400, 300},
        {"Front - Stand-in", "https://front.example/", 0, 350, 400, 300},
        {"Behind - Stand-in", "https://behind.example/", 0, 350, 400, 300},
        {"Twin - Stand-in", "https://left-twin.example/", 450, 350, 200, 300},
        {"Twin - Stand-in", "https://right-twin.example/", 700, 350, 200, 300},
    });
    const AtspiAddressBar bar(environment(), normalize_address, window_now(m_x));
    const OpenWindow renamed = listed("Renamed - Stand-in");
    const OpenWindow front = listed("Front - Stand-in");
    const OpenWindow left_twin = listed("Twin - Stand-in", 450);
    struct Case {
        const char* name;
        OpenWindow window;
        std::optional<std::string> address;
    };
    const Case cases[] = {
        {"listed with the title another window has now",
         OpenWindow{"Listed - Stand-in", renamed.window, renamed.pid}, "https://renamed.example/"},
        {"listed with its own title", renamed, "https://renamed.example/"},
        {"sharing its place, listed with the other's title",
         OpenWindow{"Behind - Stand-in", front.window, front.pid}, "https://front.example/"},
        {"sharing its title with another window", left_twin, "https://left-twin.example/"},
        {"a window that is gone", OpenWindow{"Listed - Stand-in", 0x7FFFFFF, renamed.pid},
         std::nullopt},
        {"of another process", OpenWindow{"Renamed - Stand-in", renamed.window, 1}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bar.address_bar_url(c.window), c.address);
    }
    browser.stop();
}

// A frame was taken only where its extents were the window's place in pixels exactly: Chromium
// at a device scale factor other than 1 reports them in device-independent pixels, and none of
// its windows gave an address. Here every window has the same title, so only the places can
// tell them apart, two of them at one corner, one twice the other's size.
TEST_F(StandInBrowser, FramesInDeviceIndependentPixelsGiveEachWindowItsOwnAddress) {
    using testing::StandInWindow;
    const auto windows = [](const std::string& host) {
        return std::vector<StandInWindow>{
            {"Scaled - Stand-in", "https://small." + host + "/", 0, 0, 400, 300},
            {"Scaled - Stand-in", "https://large." + host + "/", 0, 0, 801, 601},
            {"Scaled - Stand-in", "https://aside." + host + "/", 450, 350, 301, 201},
        };
    };
    const auto addresses = [](const std::string& host) {
        return std::vector<std::optional<std::string>>{"https://small." + host + "/",
                                                       "https://large." + host + "/",
                                                       "https://aside." + host + "/"};
    };
    expect_addresses({
        {"in pixels", 1, windows("one.example"), addresses("one.example")},
        {"at twice the density", 2, windows("two.example"), addresses("two.example")},
        {"at one and a half times the density", 1.5, windows("half.example"),
         addresses("half.example")},
    });
}

// A frame whose extents lie away from all of the browser's windows (a toolkit that does not
// know where its window is gives its size at the screen's corner) was never taken, where the
// window's title chose it before. It still is, unless it lies where another of the browser's
// windows is: then it may be that window's.
TEST_F(StandInBrowser, AFrameReportedAwayFromItsWindowIsChosenByTheTitle) {
    using testing::StandInFrame;
    expect_addresses({
        {"alone",
         1,
         {{"Cornered - Stand-in", "https://cornered.example/", 300, 200, 400, 300,
           StandInFrame::at_corner}},
         {"https://cornered.example/"}},
        {"beside a frame of another title",
         1,
         {{"Cornered - Stand-in", "https://cornered.example/", 300, 200, 400, 300,
           StandInFrame::at_corner},
          {"Aside - Stand-in", "https://aside.example/", 750, 0, 200, 300}},
         {"https://cornered.example/", "https://aside.example/"}},
        {"where another window is",
         1,
         {{"Cornered - Stand-in", "https://cornered.example/", 300, 200, 400, 300,
           StandInFrame::at_corner},
          {"Corner - Stand-in", "https://corner.example/", 0, 0, 400, 300}},
         {std::nullopt, "https://corner.example/"}},
    });
}

// Other frames of the browser may cover a window that has no frame of its own (its tree not
// there yet) nearly as well as their own windows, or exactly once their extents are taken at
// another scale. At twice the density, the frame of a window twice the size at the same corner
// lay exactly where the frameless window is in pixels, and its address was lent. They are
// their own windows' and never lent, not even by a title they share.
TEST_F(StandInBrowser, AWindowWithoutAFrameOfItsOwnIsNeverLentAnotherWindowsAddress) {
    using testing::StandInFrame;
    expect_addresses({
        {"inside a larger window",
         1,
         {{"Shared - Stand-in", "https://frameless.example/", 0, 0, 400, 300,
           StandInFrame::missing},
          {"Shared - Stand-in", "https://larger.example/", 0, 0, 420, 320}},
         {std::nullopt, "https://larger.example/"}},
        {"around a smaller window",
         1,
         {{"Shared - Stand-in", "https://frameless.example/", 0, 0, 420, 320,
           StandInFrame::missing},
          {"Shared - Stand-in", "https://smaller.example/", 0, 0, 400, 300}},
         {std::nullopt, "https://smaller.example/"}},
        // One frame cannot tell which of two scales is the browser's: its own window at one,
        // or the frameless window at the other.
        {"twice the size of a window at its corner",
         1,
         {{"Shared - Stand-in", "https://frameless.example/", 0, 0, 800, 600,
           StandInFrame::missing},
          {"Shared - Stand-in", "https://smaller.example/", 0, 0, 400, 300}},
         {std::nullopt}},
        {"half the size of a window at its corner, at twice the density",
         2,
         {{"Shared - Stand-in", "https://frameless.example/", 0, 0, 400, 300,
           StandInFrame::missing},
          {"Shared - Stand-in", "https://larger.example/", 0, 0, 800, 600}},
         {std::nullopt}},
    });
}

// The accessibility bus was found once, at the first read: one that started later was never
// seen. Here it is announced on the X server's root window (AT_SPI_BUS), as a desktop does,
// after the first read.
TEST_F(StandInBrowser, AnAccessibilityBusAnnouncedAfterTheFirstReadIsSeen) {
    ChildProcess browser =
        start_browser({{"Late bus - Stand-in", "https://late.example/", 0, 0, 400, 300}});
    const OpenWindow window = listed("Late bus - Stand-in");
    const Environment only_display = [display = m_x.display()](std::string_view name) {
        return name == "DISPLAY" ? std::optional<std::string>(display) : std::nullopt;
    };
    const AtspiAddressBar bar(only_display, normalize_address, window_now(m_x));
    EXPECT_EQ(bar.address_bar_url(window), std::nullopt) << "no bus to be found yet";
    ASSERT_TRUE(m_x.run_client(
        {"xprop", "-root", "-f", "AT_SPI_BUS", "8s", "-set", "AT_SPI_BUS", m_a11y.address()}));
    EXPECT_EQ(bar.address_bar_url(window), "https://late.example/");
    browser.stop();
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

    const AtspiAddressBar bar(desktop_environment(x, a11y.address()), normalize_address,
                              window_now(x));
    std::optional<std::string> address;
    // GTK serves its tree once its main loop runs.
    EXPECT_TRUE(comes_to_read(bar, *normal, "https://normal.example/", address))
        << address.value_or("(none)");
    EXPECT_EQ(bar.address_bar_url(*maximised), "https://maximised.example/");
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

    Environment environment() const { return desktop_environment(m_x, m_a11y.address()); }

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
