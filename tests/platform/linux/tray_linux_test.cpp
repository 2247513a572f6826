/*
 * Tests the Linux tray icon against a fake StatusNotifier host on the shared test desktop's bus.
 * Most tests build a tray with make_tray, wait through registered until the host lists it and the
 * tray reports status_notifier, then read what the host sees over D-Bus (menu layout, tooltip,
 * icon pixmap) or drive it (menu clicks, activation calls). The tray's handlers record chosen ids
 * and primary clicks in the fixture's fields for the checks. The last test starts with no host,
 * expects the XEmbed fallback, and follows the icon to a host and back once that host is gone.
 */
#include "platform/linux/tray_linux.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "fakes/gui_session.hpp"
#include "fakes/status_notifier_host.hpp"

namespace vantorel {
namespace {

using testing::DbusMenuEntry;
using testing::GuiSession;
using testing::spin_for;
using testing::spin_until;
using testing::StatusNotifierHost;

// Two pixels of RGBA bytes in row order, 2x1 so exactly 8 bytes; the icon test expects them
// reordered alpha first: 128,255,0,0 then 255,0,0,255.
RgbaImage two_pixel_icon() {
    // Red half transparent, then blue opaque.
    return RgbaImage{2, 1, {255, 0, 0, 128, 0, 0, 255, 255}};
}

// Nine top-level entries, which the layout test checks by index: separators at 1 and 6, the empty
// disabled "recent" submenu at 4, and a label with an underscore inside "statuses".
Menu sample_menu() {
    return {
        menu_item("open", "Open Vantorel"),
        separator(),
        check_item("mode:follow", "Follow what I'm doing", true),
        submenu("statuses", "Show a status",
                {check_item("status:mine-1", "my_status", false),
                 check_item("status:mine-2", "Playing", true)}),
        submenu("recent", "Nothing here", {}, false),
        check_item("mode:off", "Off", false),
        separator(),
        submenu("pause-for", "Pause for\u2026", {menu_item("pause:1800", "30 minutes")}),
        menu_item("quit", "Quit"),
    };
}

class LinuxTrayTest : public ::testing::Test {
  protected:
    // Makes sure the shared session exists before any tray or host is created; the returned
    // session is not needed here.
    void SetUp() override { GuiSession::get(); }

    // Gives null after recording a non-fatal failure, so each caller must ASSERT_TRUE the pointer
    // itself; the handlers fill chosen and clicks for the checks.
    std::unique_ptr<LinuxTray> make_tray(Menu menu = sample_menu()) {
        auto tray =
            LinuxTray::create({"main", "Vantorel", two_pixel_icon(), "Vantorel", std::move(menu)});
        EXPECT_TRUE(tray) << (tray ? "" : tray.error().message);
        if (!tray) return nullptr;
        auto made = std::move(*tray);
        made->set_menu_handler([this](const std::string& id) { chosen.push_back(id); });
        made->set_click_handler([this] { ++clicks; });
        return made;
    }

    // Waits until the icon is registered with `host` and has moved to it.
    static bool registered(StatusNotifierHost& host, LinuxTray& tray) {
        // Both conditions are needed: the host listing an item does not yet mean the tray has
        // switched away from XEmbed.
        return spin_until([&] {
            return !host.registered_items().empty() &&
                   tray.shown_as() == LinuxTray::Shown::status_notifier;
        });
    }

    std::vector<std::string> chosen;
    int clicks = 0;
};

TEST_F(LinuxTrayTest, MenuReachesTheHostOverDbusmenuAsBuilt) {
    // The host is made before the tray so that a watcher is already on the bus when the tray
    // starts.
    StatusNotifierHost host(GuiSession::get().bus().address());
    auto tray = make_tray();
    ASSERT_TRUE(tray);
    ASSERT_TRUE(registered(host, *tray));
    EXPECT_EQ(host.registered_items().front(), tray->bus_name());

    auto layout = host.menu_layout(tray->bus_name());
    ASSERT_TRUE(layout) << host.last_error();
    // Separators count as entries, so this equals the size of sample_menu.
    ASSERT_EQ(layout->children.size(), 9u);
    const auto& entries = layout->children;
    EXPECT_EQ(entries[0].label, "Open Vantorel");
    EXPECT_EQ(entries[0].toggle_type, "");
    EXPECT_EQ(entries[1].type, "separator");
    EXPECT_EQ(entries[2].toggle_type, "checkmark");
    EXPECT_EQ(entries[2].toggle_state, 1);
    EXPECT_EQ(entries[3].children_display, "submenu");
    ASSERT_EQ(entries[3].children.size(), 2u);
    // dbusmenu reads a single underscore as an access-key marker, so a literal one arrives
    // doubled.
    EXPECT_EQ(entries[3].children[0].label, "my__status") << "an underscore is no access key";
    EXPECT_EQ(entries[3].children[0].toggle_state, 0);
    EXPECT_EQ(entries[3].children[1].toggle_state, 1);
    EXPECT_EQ(entries[4].children_display, "submenu") << "an empty submenu stays a submenu";
    EXPECT_FALSE(entries[4].enabled);
    EXPECT_TRUE(entries[5].enabled);
    EXPECT_EQ(entries[7].label, "Pause for\u2026");
}

TEST_F(LinuxTrayTest, ClickedEntriesReachTheHandlerWithTheirIdsAlsoAfterANewMenu) {
    StatusNotifierHost host(GuiSession::get().bus().address());
    auto tray = make_tray();
    ASSERT_TRUE(tray);
    ASSERT_TRUE(registered(host, *tray));
    auto layout = host.menu_layout(tray->bus_name());
    ASSERT_TRUE(layout) << host.last_error();
    const DbusMenuEntry* quit = layout->find("Quit");
    // Looked up under the doubled label, since find matches labels as the host received them.
    const DbusMenuEntry* status = layout->find("my__status");
    const DbusMenuEntry* pause = layout->find("30 minutes");
    ASSERT_TRUE(quit && status && pause);
    // Kept by value: the entries go with this layout when it is replaced below.
    const int old_pause_id = pause->id;
    // Sent in the order status, pause, quit; chosen must list their menu ids in that same order.
    for (int id : {status->id, pause->id, quit->id}) {
        ASSERT_TRUE(host.click_menu_entry(tray->bus_name(), id)) << host.last_error();
    }
    ASSERT_TRUE(spin_until([&] { return chosen.size() == 3; }));
    EXPECT_EQ(chosen, (std::vector<std::string>{"status:mine-1", "pause:1800", "quit"}));

    chosen.clear();
    tray->set_menu(
        {menu_item("resume", "Paused (30 min left) \u2014 resume"), menu_item("quit", "Quit")});
    ASSERT_TRUE(spin_until([&] {
        auto fresh = host.menu_layout(tray->bus_name());
        return fresh && fresh->find("Paused (30 min left) \u2014 resume") != nullptr;
    }));
    layout = host.menu_layout(tray->bus_name());
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->children.size(), 2u);
    EXPECT_EQ(layout->find("30 minutes"), nullptr) << "the old menu is gone";
    // A click on an id from the replaced menu; its result is not checked, but the expectation
    // below shows it must not yield "pause:1800".
    host.click_menu_entry(tray->bus_name(), old_pause_id);
    const DbusMenuEntry* resume = layout->find("Paused (30 min left) \u2014 resume");
    ASSERT_NE(resume, nullptr);
    ASSERT_TRUE(host.click_menu_entry(tray->bus_name(), resume->id));
    // The clicks reach the tray in the order they were sent, and their choices in the order
    // they were made: an entry of the old menu that fired would come first.
    ASSERT_TRUE(spin_until([&] { return !chosen.empty(); }));
    EXPECT_EQ(chosen, std::vector<std::string>{"resume"}) << "an entry of the old menu fired";
}

TEST_F(LinuxTrayTest, OnlyAPrimaryClickCallsTheClickHandler) {
    StatusNotifierHost host(GuiSession::get().bus().address());
    auto tray = make_tray();
    ASSERT_TRUE(tray);
    ASSERT_TRUE(registered(host, *tray));
    // Each call carries the coordinates (10, 20); only Activate is the primary click, so clicks
    // ends at 1 and no menu choice is made.
    for (const char* method : {"SecondaryActivate", "ContextMenu", "Activate"}) {
        GVariant* reply =
            host.call(tray->bus_name(), "/StatusNotifierItem", "org.kde.StatusNotifierItem", method,
                      g_variant_new("(ii)", 10, 20));
        // A reply is awaited for each call, so all three were handled before clicks is counted.
        ASSERT_NE(reply, nullptr) << method << ": " << host.last_error();
        g_variant_unref(reply);
    }
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(chosen.empty());
}

TEST_F(LinuxTrayTest, TooltipChangesFromAnyThreadReachTheHost) {
    StatusNotifierHost host(GuiSession::get().bus().address());
    auto tray = make_tray();
    ASSERT_TRUE(tray);
    ASSERT_TRUE(registered(host, *tray));
    EXPECT_EQ(host.tooltip_title(tray->bus_name()), "Vantorel");

    tray->set_tooltip("Vantorel \u2014 nothing showing");
    // Set on the main thread, the new title is read back at once; only the NewToolTip signal is
    // waited for.
    EXPECT_EQ(host.tooltip_title(tray->bus_name()), "Vantorel \u2014 nothing showing");
    ASSERT_TRUE(spin_until([&] { return host.new_tooltip_signals() >= 1; }));

    // The engine thread sets the tooltip; the change is queued to the main thread.
    std::thread engine([&] { tray->set_tooltip("Vantorel \u2014 Playing chess"); });
    engine.join();
    EXPECT_TRUE(spin_until(
        [&] { return host.tooltip_title(tray->bus_name()) == "Vantorel \u2014 Playing chess"; }));
}

TEST_F(LinuxTrayTest, IconReachesTheHostAsArgbPixels) {
    // Each pixel becomes A,R,G,B; a 2x2 image needs 16 bytes, so 3 bytes of data give an empty
    // result.
    EXPECT_EQ(argb32_network_order(two_pixel_icon()),
              (std::vector<std::uint8_t>{128, 255, 0, 0, 255, 0, 0, 255}));
    EXPECT_TRUE(argb32_network_order(RgbaImage{2, 2, {1, 2, 3}}).empty()) << "short pixel data";

    StatusNotifierHost host(GuiSession::get().bus().address());
    auto tray = make_tray();
    ASSERT_TRUE(tray);
    ASSERT_TRUE(registered(host, *tray));
    GVariant* pixmaps = host.item_property(tray->bus_name(), "IconPixmap");
    ASSERT_NE(pixmaps, nullptr) << host.last_error();
    ASSERT_EQ(g_variant_n_children(pixmaps), 1u);
    gint32 width = 0;
    gint32 height = 0;
    GVariant* bytes = nullptr;
    // IconPixmap is an array of (width, height, bytes) entries, one per size; this tray offers
    // just one.
    g_variant_get_child(pixmaps, 0, "(ii@ay)", &width, &height, &bytes);
    gsize size = 0;
    const auto* data = static_cast<const std::uint8_t*>(
        g_variant_get_fixed_array(bytes, &size, sizeof(std::uint8_t)));
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 1);
    EXPECT_EQ(std::vector<std::uint8_t>(data, data + size),
              (std::vector<std::uint8_t>{128, 255, 0, 0, 255, 0, 0, 255}));
    g_variant_unref(bytes);
    g_variant_unref(pixmaps);
}

TEST_F(LinuxTrayTest, FallsBackToXembedWithoutAWatcherAndMovesWhenOneComes) {
    auto tray = make_tray();
    ASSERT_TRUE(tray);
    // Without a host the tray falls back to XEmbed, and the embedding completes asynchronously,
    // hence the wait.
    EXPECT_TRUE(spin_until([&] { return tray->is_shown(); })) << "jwm's tray holds the icon";
    EXPECT_EQ(tray->shown_as(), LinuxTray::Shown::xembed);
    // Changes made while shown through XEmbed; the host that comes later must still see them.
    tray->set_menu({menu_item("quit", "Quit")});
    tray->set_tooltip("Vantorel \u2014 nothing showing");
    // Lets queued work on the main loop run before the host appears.
    spin_for(std::chrono::milliseconds(50));

    {
        StatusNotifierHost host(GuiSession::get().bus().address());
        ASSERT_TRUE(registered(host, *tray));
        auto layout = host.menu_layout(tray->bus_name());
        ASSERT_TRUE(layout) << host.last_error();
        ASSERT_EQ(layout->children.size(), 1u) << "the menu set meanwhile";
        EXPECT_EQ(host.tooltip_title(tray->bus_name()), "Vantorel \u2014 nothing showing");
        EXPECT_TRUE(tray->is_shown());
    }
    // Leaving the block destroys the host, and the tray should return to XEmbed on its own.
    EXPECT_TRUE(spin_until([&] { return tray->shown_as() == LinuxTray::Shown::xembed; }))
        << "the watcher went away";
}

}  // namespace
}  // namespace vantorel
