// The address bar reader (AT-SPI) against a stand-in browser whose accessibility tree answers
// as slowly as a case asks and places its windows' frames where a case asks: which frame is a
// window's, at any scale, and the reads beside the program's main loop and a bus that comes
// late. Each case starts its own X server, accessibility bus and stand-in browser.

#include "platform/linux/address_bar_atspi.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "fakes/accessibility_bus.hpp"
#include "fakes/main_loop.hpp"
#include "fakes/x_session.hpp"
#include "platform/linux/window_list_x11.hpp"

namespace vantorel {
namespace {

using namespace std::chrono_literals;
using testing::AccessibilityBus;
using testing::ChildProcess;
using testing::DefaultMainLoop;
using testing::desktop_environment;
using testing::window_now;
using testing::XSession;

// The stand-in browser's address bars show page addresses as they are.
std::optional<std::string> as_shown(std::string_view text) { return std::string(text); }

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
            const AtspiAddressBar bar(environment(), as_shown, window_now(m_x));
            for (std::size_t i = 0; i < layout.addresses.size(); ++i) {
                SCOPED_TRACE(layout.windows[i].address);
                EXPECT_EQ(bar.address_bar_url(listed(layout.windows[i])), layout.addresses[i]);
            }
            browser.stop();
        }
    }

    Environment environment() const { return desktop_environment(m_x, m_a11y); }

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
    const AtspiAddressBar bar(environment(), as_shown, window_now(m_x), 120s);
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
    const AtspiAddressBar bar(environment(), as_shown, window_now(m_x));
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

// A window without a frame of its own that lies exactly where another window of the browser
// lies (both maximised is the everyday form) was given that window's address: the other's frame
// covers both as well, and alone it was taken. Such a frame may be either window's, so it is
// taken only when it is named like the window's title: the framed window gives its own
// address, the frameless one none, at any scale.
TEST_F(StandInBrowser, AFrameThatCoversAnotherWindowAsWellIsTakenOnlyByItsName) {
    using testing::StandInFrame;
    const auto windows = [](const std::string& host) {
        return std::vector<testing::StandInWindow>{
            {"Blank - Stand-in", "https://frameless." + host + "/", 0, 0, 400, 300,
             StandInFrame::missing},
            {"Page - Stand-in", "https://page." + host + "/", 0, 0, 400, 300},
        };
    };
    const auto addresses = [](const std::string& host) {
        return std::vector<std::optional<std::string>>{std::nullopt, "https://page." + host + "/"};
    };
    expect_addresses({
        {"in pixels", 1, windows("one.example"), addresses("one.example")},
        {"at twice the density", 2, windows("two.example"), addresses("two.example")},
    });

    // Titled like the frame, the frameless window cannot be told from the framed one: both
    // give the frame's address.
    ChildProcess browser = start_browser({
        {"Page - Stand-in", "https://frameless.example/", 0, 0, 400, 300, StandInFrame::missing},
        {"Page - Stand-in", "https://page.example/", 0, 0, 400, 300},
    });
    const AtspiAddressBar bar(environment(), as_shown, window_now(m_x));
    int read = 0;
    for (const OpenWindow& open : X11WindowList(m_x.environment()).list_open_windows()) {
        if (open.title != "Page - Stand-in") continue;
        EXPECT_EQ(bar.address_bar_url(open), "https://page.example/");
        ++read;
    }
    EXPECT_EQ(read, 2) << "both windows are listed";
    browser.stop();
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
    const AtspiAddressBar bar(only_display, as_shown, window_now(m_x));
    EXPECT_EQ(bar.address_bar_url(window), std::nullopt) << "no bus to be found yet";
    ASSERT_TRUE(m_x.run_client(
        {"xprop", "-root", "-f", "AT_SPI_BUS", "8s", "-set", "AT_SPI_BUS", m_a11y.address()}));
    EXPECT_EQ(bar.address_bar_url(window), "https://late.example/");
    browser.stop();
}

}  // namespace
}  // namespace vantorel
