// The tray icon's side that runs without a notification area: the menu as Windows shows it, the
// tooltip's limit, the icon's pixels, and what the icon's messages do. That Explorer takes the
// icon, shows it and sends these messages is the whole-program test's part (tests/wine), with
// Wine's notification area on a real X server.

#include "platform/windows/tray_windows.hpp"

#include <gtest/gtest.h>

#include <shellapi.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "fakes/message_pump_windows.hpp"
#include "platform/windows/icon_windows.hpp"
#include "platform/windows/utf16_windows.hpp"

namespace vantorel {
namespace {

using testing::pump_until;

struct NativeItem {
    std::wstring text;
    bool separator = false;
    bool checked = false;
    bool grayed = false;
    HMENU submenu = nullptr;
    UINT command = 0;
};

std::vector<NativeItem> items_of(HMENU menu) {
    std::vector<NativeItem> items;
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        wchar_t text[256] = {};
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_SUBMENU | MIIM_ID | MIIM_STRING;
        info.dwTypeData = text;
        info.cch = static_cast<UINT>(std::size(text));
        EXPECT_TRUE(GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info));
        NativeItem item;
        item.separator = (info.fType & MFT_SEPARATOR) != 0;
        item.text = item.separator ? L"" : text;
        item.checked = (info.fState & MFS_CHECKED) != 0;
        item.grayed = (info.fState & MFS_GRAYED) != 0;
        item.submenu = info.hSubMenu;
        item.command = info.wID;
        items.push_back(item);
    }
    return items;
}

TEST(NativeMenu, ShowsTheModelsItemsAndMapsEachCommandBackToItsId) {
    const Menu model = {
        menu_item("open", "Open Vantorel"),
        separator(),
        check_item("mode:follow", "Follow what I'm doing", true),
        submenu("statuses", "Show a status",
                {check_item("status:a", "Gaming & chill", false),
                 check_item("status:b", "\u0160ta \U0001F3AE", true)}),
        submenu("empty", "Empty", {}, false),
        check_item("mode:off", "Off", false),
        separator(),
        menu_item("quit", "Quit"),
    };
    auto native = NativeMenu::build(model);
    ASSERT_TRUE(native) << native.error().message;

    const auto top = items_of(native->get());
    ASSERT_EQ(top.size(), model.size());
    EXPECT_EQ(top[0].text, L"Open Vantorel");
    EXPECT_EQ(native->item_id(top[0].command), "open");
    EXPECT_TRUE(top[1].separator);
    EXPECT_EQ(top[2].text, L"Follow what I'm doing");
    EXPECT_TRUE(top[2].checked);
    EXPECT_EQ(native->item_id(top[2].command), "mode:follow");
    ASSERT_NE(top[3].submenu, nullptr);
    EXPECT_FALSE(top[3].grayed);
    ASSERT_NE(top[4].submenu, nullptr);
    EXPECT_TRUE(top[4].grayed) << "a disabled submenu is greyed out";
    EXPECT_TRUE(items_of(top[4].submenu).empty());
    EXPECT_FALSE(top[5].checked);
    EXPECT_EQ(native->item_id(top[5].command), "mode:off");
    EXPECT_EQ(native->item_id(top[7].command), "quit");

    const auto statuses = items_of(top[3].submenu);
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_EQ(statuses[0].text, L"Gaming && chill") << "an ampersand is no access key";
    EXPECT_FALSE(statuses[0].checked);
    EXPECT_EQ(native->item_id(statuses[0].command), "status:a");
    EXPECT_EQ(statuses[1].text, widen("\u0160ta \U0001F3AE"));
    EXPECT_TRUE(statuses[1].checked);
    EXPECT_EQ(native->item_id(statuses[1].command), "status:b");

    EXPECT_EQ(native->item_id(0), "");
    EXPECT_EQ(native->item_id(999), "");
}

TEST(TrayTooltip, KeepsToTheNotificationAreasLimitWithoutSplittingACharacter) {
    struct Case {
        const char* name;
        std::string tooltip;
        std::wstring expected;
    };
    const std::string game = "\U0001F3AE";  // two UTF-16 units
    const Case cases[] = {
        {"short", "Vantorel \u2014 Playing", L"Vantorel \u2014 Playing"},
        {"exactly the limit", std::string(127, 'a'), std::wstring(127, L'a')},
        {"one over", std::string(128, 'b'), std::wstring(127, L'b')},
        {"pair across the limit", std::string(126, 'c') + game, std::wstring(126, L'c')},
        {"pair before the limit", std::string(125, 'd') + game + "e",
         std::wstring(125, L'd') + widen(game)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring tooltip = tray_tooltip(c.tooltip);
        EXPECT_EQ(tooltip, c.expected);
        EXPECT_LE(tooltip.size(), tray_tooltip_limit);
    }
}

TEST(TrayIcon, PixelsSurviveTheTripThroughAWindowsIcon) {
    RgbaImage image;
    image.width = 4;
    image.height = 2;
    // Opaque, half-transparent and fully transparent pixels, straight (not premultiplied).
    image.pixels = {
        30,  20,  10, 255, 255, 0, 0, 255, 0,   255, 0,   128, 0, 0, 255, 0,
        200, 100, 50, 64,  1,   2, 3, 255, 250, 250, 250, 255, 9, 8, 7,   1,
    };
    auto icon = icon_from_rgba(image);
    ASSERT_TRUE(icon);
    auto read = icon_pixels(icon.get(), 4, 2);
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(read->width, 4u);
    EXPECT_EQ(read->height, 2u);
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        SCOPED_TRACE("pixel " + std::to_string(i / 4));
        EXPECT_EQ(read->pixels[i + 3], image.pixels[i + 3]) << "alpha";
        // Windows may keep the colour of a fully transparent pixel as it likes.
        if (image.pixels[i + 3] == 0) continue;
        EXPECT_EQ(read->pixels[i], image.pixels[i]) << "red";
        EXPECT_EQ(read->pixels[i + 1], image.pixels[i + 1]) << "green";
        EXPECT_EQ(read->pixels[i + 2], image.pixels[i + 2]) << "blue";
    }

    RgbaImage broken = image;
    broken.pixels.pop_back();
    EXPECT_FALSE(icon_from_rgba(broken)) << "an image whose buffer does not fit its size";
}

// The tray as the program makes it, with Explorer's messages played by the test.
class WindowsTrayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TrayOptions options;
        options.id = "main";
        options.tooltip = "Vantorel";
        options.menu = {menu_item("open", "Open Vantorel"), separator(),
                        check_item("mode:follow", "Follow what I'm doing", false),
                        menu_item("quit", "Quit")};
        auto tray = WindowsTray::create(std::move(options));
        ASSERT_TRUE(tray) << tray.error().message;
        m_tray = std::move(*tray);
        m_tray->set_click_handler([this] { ++m_clicks; });
        m_tray->set_menu_handler([this](const std::string& id) { m_chosen.push_back(id); });
    }

    // What Explorer sends for an event of the icon, version 4: the event and the icon's id in
    // lParam, the pointer's place in wParam.
    void icon_event(UINT event) {
        SendMessageW(m_tray->window(), WindowsTray::callback_message, MAKEWPARAM(100, 200),
                     MAKELPARAM(event, WindowsTray::icon_id));
    }

    std::unique_ptr<WindowsTray> m_tray;
    int m_clicks = 0;
    std::vector<std::string> m_chosen;
};

TEST_F(WindowsTrayTest, PrimaryClickAloneShowsTheWindow) {
    struct Case {
        const char* name;
        UINT event;
        int clicks;
    };
    const Case cases[] = {
        {"pointer moved over the icon", WM_MOUSEMOVE, 0},
        {"primary button pressed", WM_LBUTTONDOWN, 0},
        {"primary button released", WM_LBUTTONUP, 0},
        {"selected (primary click)", NIN_SELECT, 1},
        {"selected with the keyboard", NIN_KEYSELECT, 1},
        {"double click", WM_LBUTTONDBLCLK, 0},
        {"secondary button released", WM_RBUTTONUP, 0},
        {"middle button released", WM_MBUTTONUP, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_clicks = 0;
        icon_event(c.event);
        EXPECT_EQ(m_clicks, c.clicks);
    }
    EXPECT_TRUE(m_chosen.empty());
}

// The context menu opens at the icon's request and hands the chosen item to the menu handler;
// the test chooses with the keyboard, as a user may, by finding the menu's window.
TEST_F(WindowsTrayTest, ContextMenuShowsTheLatestMenuAndReportsTheChosenItem) {
    // Set from another thread, as the settings store does after a change by the engine.
    std::thread([this] {
        m_tray->set_menu({menu_item("open", "Open Vantorel"), separator(),
                          check_item("mode:off", "Off", false), menu_item("quit", "Quit")});
    }).join();

    std::atomic<bool> chose{false};
    std::thread user([&] {
        HWND popup = nullptr;
        for (int i = 0; i < 2000 && popup == nullptr; ++i) {
            popup = FindWindowW(L"#32768", nullptr);
            if (popup == nullptr || !IsWindowVisible(popup)) {
                popup = nullptr;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        if (popup == nullptr) return;
        // Down twice: past "Open Vantorel" and the separator to "Off".
        for (WPARAM key : {VK_DOWN, VK_DOWN, VK_RETURN}) {
            PostMessageW(popup, WM_KEYDOWN, key, 0);
            PostMessageW(popup, WM_KEYUP, key, 0xC0000001);
        }
        chose = true;
    });
    icon_event(WM_CONTEXTMENU);
    user.join();
    ASSERT_TRUE(chose) << "the menu did not open";
    EXPECT_EQ(m_chosen, std::vector<std::string>{"mode:off"});
    EXPECT_EQ(m_clicks, 0) << "the menu never counts as a click";
}

TEST_F(WindowsTrayTest, TooltipFromAnotherThreadIsAppliedOnTheMainThreadWithoutHarm) {
    std::thread([this] { m_tray->set_tooltip("Vantorel \u2014 nothing showing"); }).join();
    // A selection of the icon posted behind the change reaches the window after it: once it
    // has, the change has been applied on this thread.
    PostMessageW(m_tray->window(), WindowsTray::callback_message, MAKEWPARAM(100, 200),
                 MAKELPARAM(NIN_SELECT, WindowsTray::icon_id));
    ASSERT_TRUE(pump_until([&] { return m_clicks == 1; }));
    // Without Explorer (the tests run on Wine's null graphics driver) the notification area
    // takes nothing: the icon says it does not show, and asking again does no harm.
    EXPECT_FALSE(m_tray->is_shown());
    SendMessageW(m_tray->window(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    EXPECT_FALSE(m_tray->is_shown());
    EXPECT_EQ(m_tray->id(), "main");
}

// A notification area of the test's own. Wine's shell32 hands each Shell_NotifyIconW call to the
// top-level window of class "Shell_TrayWnd" as WM_COPYDATA whose dwData is the NIM_ message,
// and returns that window's answer. Explorer's own area is reached another way, and only a real
// Windows machine shows it failing a change now and then while it is busy.
class FakeNotificationArea {
  public:
    FakeNotificationArea() {
        WNDCLASSW kind{};
        kind.lpfnWndProc = [](HWND window, UINT message, WPARAM wparam, LPARAM lparam) -> LRESULT {
            auto* self =
                reinterpret_cast<FakeNotificationArea*>(GetWindowLongPtrW(window, GWLP_USERDATA));
            if (message != WM_COPYDATA || self == nullptr) {
                return DefWindowProcW(window, message, wparam, lparam);
            }
            const auto call = reinterpret_cast<const COPYDATASTRUCT*>(lparam)->dwData;
            self->calls.push_back(call);
            if (call == NIM_MODIFY && self->failing_changes > 0) {
                --self->failing_changes;
                return FALSE;
            }
            return call == NIM_ADD && self->refusing_adds ? FALSE : TRUE;
        };
        kind.hInstance = GetModuleHandleW(nullptr);
        kind.lpszClassName = L"Shell_TrayWnd";
        RegisterClassW(&kind);
        m_window = CreateWindowExW(WS_EX_TOOLWINDOW, kind.lpszClassName, nullptr, WS_POPUP, 0, 0, 0,
                                   0, nullptr, nullptr, kind.hInstance, nullptr);
        SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~FakeNotificationArea() {
        DestroyWindow(m_window);
        UnregisterClassW(L"Shell_TrayWnd", GetModuleHandleW(nullptr));
    }
    FakeNotificationArea(const FakeNotificationArea&) = delete;
    FakeNotificationArea& operator=(const FakeNotificationArea&) = delete;

    std::vector<ULONG_PTR> calls;
    int failing_changes = 0;
    bool refusing_adds = false;

  private:
    HWND m_window = nullptr;
};

TEST(WindowsTrayInANotificationArea, OneFailedChangeIsMadeAgainAndOnlyARefusedAddLosesTheIcon) {
    FakeNotificationArea area;
    auto tray = WindowsTray::create(TrayOptions{"main", "Vantorel", {}, "Vantorel", {}});
    ASSERT_TRUE(tray) << tray.error().message;
    ASSERT_TRUE((*tray)->is_shown()) << "the area took the icon";

    area.calls.clear();
    area.failing_changes = 1;
    (*tray)->set_tooltip("Vantorel \u2014 Coding");
    EXPECT_TRUE((*tray)->is_shown()) << "one failed change marked the icon gone";
    EXPECT_EQ(area.calls,
              (std::vector<ULONG_PTR>{NIM_MODIFY, NIM_DELETE, NIM_ADD, NIM_SETVERSION}));
    area.calls.clear();
    (*tray)->set_tooltip("Vantorel \u2014 nothing showing");
    EXPECT_EQ(area.calls, std::vector<ULONG_PTR>{NIM_MODIFY}) << "the next change is a change";

    // The area fails the change and will not take the icon again: it is gone, and later
    // changes wait for the taskbar to be announced.
    area.failing_changes = 1;
    area.refusing_adds = true;
    (*tray)->set_tooltip("Vantorel \u2014 Away");
    EXPECT_FALSE((*tray)->is_shown());
    area.calls.clear();
    (*tray)->set_tooltip("Vantorel \u2014 Coding");
    EXPECT_TRUE(area.calls.empty());
    area.refusing_adds = false;
    SendMessageW((*tray)->window(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    EXPECT_TRUE((*tray)->is_shown());
}

}  // namespace
}  // namespace vantorel
