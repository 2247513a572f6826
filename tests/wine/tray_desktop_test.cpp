// The tray icon in a real notification area: Wine's, docked in jwm's tray on the test's X
// server, clicked and typed on with xdotool. The icon lives in the test's own process, whose
// thread dispatches its messages while xdotool works.
//
// Explorer's own notification area is what only a real Windows machine has: Wine's takes the
// same calls and sends the same messages, but places and draws the icons its own way.

#include "platform/windows/tray_windows.hpp"

#include <gtest/gtest.h>

#include <shellapi.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "fakes/message_pump_windows.hpp"
#include "wine/desktop.hpp"

namespace vantorel {
namespace {

using testing::pump_until;

RgbaImage square_icon() {
    RgbaImage image;
    image.width = 32;
    image.height = 32;
    image.pixels.assign(32 * 32 * 4, 0);
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        image.pixels[i] = 124;
        image.pixels[i + 1] = 92;
        image.pixels[i + 2] = 255;
        image.pixels[i + 3] = 255;
    }
    return image;
}

class TrayDesktopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(testing::docked_tray_icons().empty()) << "an icon of an earlier case is left";
        TrayOptions options;
        options.id = "main";
        options.icon = square_icon();
        options.tooltip = "Vantorel";
        options.menu = {menu_item("open", "Open Vantorel"),
                        separator(),
                        check_item("mode:follow", "Follow what I'm doing", false),
                        submenu("statuses", "Show a status", {}, false),
                        check_item("mode:off", "Off", true),
                        separator(),
                        menu_item("quit", "Quit")};
        auto tray = WindowsTray::create(std::move(options));
        ASSERT_TRUE(tray) << tray.error().message;
        m_tray = std::move(*tray);
        m_tray->set_click_handler([this] { ++m_clicks; });
        m_tray->set_menu_handler([this](const std::string& id) { m_chosen.push_back(id); });
    }

    void TearDown() override {
        m_tray.reset();
        pump_until([] { return testing::docked_tray_icons().empty(); }, std::chrono::seconds(10));
    }

    // The X window of the icon once the notification area has docked it in jwm's tray.
    std::uintptr_t docked_icon() {
        std::uintptr_t x_window = 0;
        pump_until(
            [&] {
                auto icons = testing::docked_tray_icons();
                if (icons.size() != 1) return false;
                x_window = testing::x_window_of(icons.front());
                return testing::x_window_viewable(x_window);
            },
            std::chrono::seconds(60));
        return x_window;
    }

    // Opens the menu with the secondary button and types `keys` once it shows, from a thread of
    // its own: the menu's loop runs on the test's thread meanwhile.
    void choose(std::uintptr_t icon, std::vector<std::string> keys) {
        std::atomic<bool> typed{false};
        std::thread user([&] {
            if (!testing::click(icon, 3)) return;
            std::uintptr_t menu = 0;
            testing::eventually(
                [&] { return (menu = testing::shown_menu(GetCurrentProcessId())) != 0; });
            if (menu == 0) return;
            testing::press_keys(menu, keys);
            typed = true;
        });
        const std::size_t before = m_chosen.size();
        pump_until([&] { return typed && m_chosen.size() > before; }, std::chrono::seconds(60));
        user.join();
        EXPECT_TRUE(typed) << "the menu did not open";
    }

    std::unique_ptr<WindowsTray> m_tray;
    int m_clicks = 0;
    std::vector<std::string> m_chosen;
};

TEST_F(TrayDesktopTest, IconIsDockedAndAPrimaryClickReachesTheClickHandler) {
    const std::uintptr_t icon = docked_icon();
    ASSERT_NE(icon, 0u) << "the icon was not docked";
    EXPECT_TRUE(m_tray->is_shown());
    ASSERT_TRUE(testing::click(icon, 1));
    EXPECT_TRUE(pump_until([&] { return m_clicks == 1; }));
    EXPECT_TRUE(m_chosen.empty()) << "a primary click opens no menu";
}

TEST_F(TrayDesktopTest, SecondaryClickOpensTheMenuAndTheChosenItemComesBack) {
    const std::uintptr_t icon = docked_icon();
    ASSERT_NE(icon, 0u) << "the icon was not docked";
    // Past "Open Vantorel" and the separator.
    choose(icon, {"Down", "Down", "Return"});
    EXPECT_EQ(m_chosen, std::vector<std::string>{"mode:follow"});

    // A menu set from another thread is the one the next click shows; Up from none selected
    // reaches the last item.
    std::thread([this] {
        m_tray->set_menu(
            {menu_item("open", "Open Vantorel"), separator(), menu_item("bye", "Bye")});
    }).join();
    choose(icon, {"Up", "Return"});
    EXPECT_EQ(m_chosen.back(), "bye");
    EXPECT_EQ(m_clicks, 0) << "the menu never counts as a primary click";
}

// Explorer that starts again (or after the program, at sign-in) has no icons and says
// "TaskbarCreated" to every top-level window: the icon is added again.
TEST_F(TrayDesktopTest, IconComesBackWhenTheTaskbarIsAnnouncedAgain) {
    ASSERT_NE(docked_icon(), 0u);
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = m_tray->window();
    data.uID = WindowsTray::icon_id;
    // The notification area loses the icon, as a restarted Explorer has none.
    ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
    ASSERT_TRUE(pump_until([] { return testing::docked_tray_icons().empty(); }));

    PostMessageW(HWND_BROADCAST, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    const std::uintptr_t icon = docked_icon();
    ASSERT_NE(icon, 0u) << "the icon did not come back";
    EXPECT_TRUE(m_tray->is_shown());
    ASSERT_TRUE(testing::click(icon, 1));
    EXPECT_TRUE(pump_until([&] { return m_clicks == 1; })) << "the icon that came back works";
}

TEST_F(TrayDesktopTest, IconLeavesTheTrayWithTheTrayObjectOrAtTheProcessEnd) {
    ASSERT_NE(docked_icon(), 0u);
    m_tray.reset();
    EXPECT_TRUE(pump_until([] { return testing::docked_tray_icons().empty(); }));

    // remove_all_icons is what a process that ends at once (end_process) does.
    auto tray = WindowsTray::create(TrayOptions{"main", "Vantorel", square_icon(), "Vantorel", {}});
    ASSERT_TRUE(tray);
    ASSERT_NE(docked_icon(), 0u);
    WindowsTray::remove_all_icons();
    EXPECT_TRUE(pump_until([] { return testing::docked_tray_icons().empty(); }));
}

}  // namespace
}  // namespace vantorel
