// A real browser on a private desktop: Debian's Chromium, started with accessibility on, shows
// pages of a local HTTP server. Its window gives the tab, its accessibility tree the address,
// and its player a media session; and browser-named xterms give the tabs their titles make, in
// a sandbox as well.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "browsers/browser_tabs.hpp"
#include "browsers/page_address.hpp"
#include "fakes/accessibility_bus.hpp"
#include "fakes/dbus_session.hpp"
#include "fakes/file_bytes.hpp"
#include "fakes/http_server.hpp"
#include "fakes/media_players.hpp"
#include "fakes/x_session.hpp"
#include "platform/linux/address_bar_atspi.hpp"
#include "platform/linux/media_sessions_mpris.hpp"
#include "platform/linux/process_table_linux.hpp"
#include "platform/linux/window_list_x11.hpp"
#include "windows/open_apps.hpp"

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

const OpenTab* find_tab(const std::vector<OpenTab>& tabs, std::string_view title) {
    for (const OpenTab& tab : tabs) {
        if (tab.title == title) return &tab;
    }
    return nullptr;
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
        // libatspi in this process finds the bus here.
        ::setenv("AT_SPI_BUS_ADDRESS", m_a11y.address().c_str(), 1);
        ::setenv("DBUS_SESSION_BUS_ADDRESS", m_bus.address().c_str(), 1);
    }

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
    const AtspiAddressBar bar(normalize_address);
    std::optional<std::string> address;
    // Chromium shows the address without "http://", so it reads as an https address.
    const std::string expected =
        "https://127.0.0.1:" + std::to_string(m_page.port()) + "/page.html";
    EXPECT_TRUE(eventually(
        [&] {
            address = bar.address_bar_url(*window);
            return address == expected;
        },
        60s))
        << address.value_or("(none)");
    chromium.stop();
}

TEST_F(RealBrowser, AWindowWithoutAnAccessibilityTreeGivesNone) {
    ChildProcess xterm = m_x.start_client({"xterm", "-T", "Plain - Chromium"});
    std::optional<OpenWindow> window;
    ASSERT_TRUE(eventually([&] {
        for (const OpenWindow& open : X11WindowList(m_x.environment()).list_open_windows()) {
            if (open.title == "Plain - Chromium") window = open;
        }
        return window.has_value();
    }));
    const AtspiAddressBar bar(normalize_address);
    EXPECT_EQ(bar.address_bar_url(*window), std::nullopt);
    EXPECT_EQ(bar.address_bar_url(OpenWindow{"Plain - Chromium", 0, window->pid}), std::nullopt);
    EXPECT_EQ(bar.address_bar_url(OpenWindow{"Plain - Chromium", window->window, 0}), std::nullopt)
        << "no process to ask";
    xterm.stop();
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
