/*
 * Tests for the tray menu that is built from the settings at a given time. The tests cover the
 * exact item layout, which of the user's own statuses are listed and under what names, which items
 * are ticked, and the pause countdown, including when the clock is read. They also cover
 * translation of the menu and of the tooltip's unsaved-settings warning, and when a store change
 * puts a new menu on the tray icon. Each test compares plain menu values, so any change to an id,
 * text or order shows up as a failure.
 */
#include "tray/tray_menu.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "fakes/manual_clock.hpp"
#include "fakes/recording_shell.hpp"
#include "fakes/settings_store_fixture.hpp"
#include "i18n/translate.hpp"
#include "settings/catalogue.hpp"
#include "tray/menu_reading.hpp"

namespace vantorel {
namespace {

using testing::FakeTray;
using testing::find_item;
using testing::ManualClock;
using testing::StoreFixture;
using testing::ticked;

// A fixed moment in seconds that every test passes as the current time, so pause ends can be
// written as offsets from it.
constexpr std::uint64_t now = 1'700'000'000;

// The group defaults to empty, which the menu counts as one of the user's own statuses rather than
// a ready-made one.
Status own_status(std::string id, std::string name, std::string group = "") {
    Status status;
    status.id = std::move(id);
    status.name = std::move(name);
    status.group = std::move(group);
    return status;
}

// Every test starts and ends in the default language, so a test that switches to "sr" cannot leak
// translated texts into the next one.
class TrayMenuTest : public ::testing::Test {
  protected:
    void SetUp() override { set_language(""); }
    void TearDown() override { set_language(""); }
};

// The whole menu is compared at once, so this pins the order, the separators and every id and
// text.
TEST_F(TrayMenuTest, HasEveryItemInPlaceWithTheirIdsAndTexts) {
    Settings settings;
    settings.mode = "follow";
    settings.statuses = {own_status("mine-a", "Chilling")};

    const Menu expected{
        menu_item("open", "Open Vantorel"),
        separator(),
        check_item("mode:follow", "Follow what I'm doing", true),
        submenu("statuses", "Show a status", {check_item("status:mine-a", "Chilling", false)}),
        check_item("mode:off", "Off", false),
        separator(),
        submenu("pause", "Pause for\u2026",
                {menu_item("pause:1800", "30 minutes"), menu_item("pause:3600", "1 hour"),
                 menu_item("pause:10800", "3 hours")}),
        separator(),
        menu_item("quit", "Quit"),
    };
    // Mode "follow" ticks only its own item; settings.status is unset, so the listed status stays
    // unticked.
    EXPECT_EQ(build_tray_menu(settings, now), expected);
}

TEST_F(TrayMenuTest, ListsTheFirstTwentyOfTheUsersOwnStatuses) {
    struct Case {
        const char* name;
        std::vector<Status> statuses;
        std::vector<std::string> listed;  // ids
        std::vector<std::string> texts;   // empty: not checked
    };
    std::vector<Status> many;
    std::vector<std::string> first_twenty;
    // Twenty-five statuses are made, but only the ids of s0 to s19 are expected: the list is cut
    // at twenty.
    for (int i = 0; i < 25; ++i) {
        many.push_back(own_status("s" + std::to_string(i), "Status " + std::to_string(i)));
        if (i < 20) first_twenty.push_back("status:s" + std::to_string(i));
    }
    std::vector<Status> ready_made, ready_then_own;
    std::vector<std::string> catalogue_own_then_mine;
    // Splits the catalogue by an exact group match. Statuses in "Ready-made" are expected to be
    // skipped, and the others, followed by mine-x, are expected in catalogue order.
    for (const Status& status : ready_made_catalogue().statuses) {
        ready_then_own.push_back(status);
        if (status.group == "Ready-made") {
            ready_made.push_back(status);
        } else {
            catalogue_own_then_mine.push_back("status:" + status.id);
        }
    }
    ready_then_own.push_back(own_status("mine-x", "Mine"));
    catalogue_own_then_mine.push_back("status:mine-x");

    // The ready-made check is exact and case-sensitive, so "ready-made" and "Ready-made "
    // (trailing space) are listed. A name that is empty or only spaces reads "Untitled", and other
    // names are not trimmed.
    const Case cases[] = {
        {"no statuses", {}, {}, {}},
        {"only ready-made ones", ready_made, {}, {}},
        {"twenty-five of the user's own", many, first_twenty, {}},
        {"the catalogue's ready-made ones skipped", ready_then_own, catalogue_own_then_mine, {}},
        {"a ready-made group spelled otherwise counts as the user's",
         {own_status("ready-a", "A", "ready-made"), own_status("ready-b", "B", "Ready-made "),
          own_status("ready-c", "C", "Ready-made")},
         {"status:ready-a", "status:ready-b"},
         {}},
        {"blank names read Untitled, others stay as written",
         {own_status("blank", "   "), own_status("empty", ""), own_status("spaced", "  a word  ")},
         {"status:blank", "status:empty", "status:spaced"},
         {"Untitled", "Untitled", "  a word  "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings settings;
        settings.statuses = c.statuses;
        const Menu menu = build_tray_menu(settings, now);
        const MenuItem* statuses = find_item(menu, "statuses");
        ASSERT_NE(statuses, nullptr);
        EXPECT_EQ(statuses->kind, MenuItem::Kind::submenu);
        // The submenu is greyed out exactly when it has no children.
        EXPECT_EQ(statuses->enabled, !c.listed.empty());
        std::vector<std::string> ids, texts;
        for (const MenuItem& item : statuses->children) {
            EXPECT_EQ(item.kind, MenuItem::Kind::check);
            ids.push_back(item.id);
            texts.push_back(item.text);
        }
        EXPECT_EQ(ids, c.listed);
        // An empty texts list means the case only checks ids.
        if (!c.texts.empty()) {
            EXPECT_EQ(texts, c.texts);
        }
    }
}

// Mode and status ids are compared case-sensitively. In custom mode the tick goes on the matching
// status, never on a mode item. An unlisted, empty or differently cased status id ticks nothing at
// all.
TEST_F(TrayMenuTest, TicksOnlyTheModeAndTheCustomStatusInForce) {
    struct Case {
        const char* mode;
        const char* status;
        std::vector<std::string> ticked;
    };
    const Case cases[] = {
        {"follow", "mine-a", {"mode:follow"}},
        {"off", "mine-a", {"mode:off"}},
        {"custom", "mine-b", {"status:mine-b"}},
        {"custom", "not-listed", {}},
        {"custom", "", {}},
        {"custom", "MINE-A", {}},
        {"Follow", "mine-a", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " / " + c.status);
        Settings settings;
        settings.mode = c.mode;
        settings.status = c.status;
        settings.statuses = {own_status("mine-a", "A"), own_status("mine-b", "B")};
        EXPECT_EQ(ticked(build_tray_menu(settings, now)), c.ticked);
    }
}

// The remaining seconds are rounded up to whole minutes: 61 s gives 2 min, 60 s gives 1, and 1 s
// gives 1. A pause that ends at now or earlier, or is 0, counts as no pause, and the three-choice
// Pause submenu shows instead.
TEST_F(TrayMenuTest, ShowsTheMinutesLeftOfARunningPauseRoundedUp) {
    constexpr std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        std::uint64_t paused_until;
        std::optional<std::string> resume_text;  // none: the "Pause for…" submenu
    };
    const Case cases[] = {
        {now + 1800, "Paused (30 min left) \u2014 resume"},
        {now + 61, "Paused (2 min left) \u2014 resume"},
        {now + 60, "Paused (1 min left) \u2014 resume"},
        {now + 1, "Paused (1 min left) \u2014 resume"},
        {largest,
         "Paused (" + std::to_string((largest - now) / 60 + 1) + " min left) \u2014 resume"},
        {now, std::nullopt},
        {now - 1, std::nullopt},
        {0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paused_until);
        Settings settings;
        settings.paused_until = c.paused_until;
        const Menu menu = build_tray_menu(settings, now);
        const MenuItem* resume = find_item(menu, "resume");
        const MenuItem* pause = find_item(menu, "pause");
        if (c.resume_text) {
            ASSERT_NE(resume, nullptr);
            EXPECT_EQ(resume->kind, MenuItem::Kind::plain);
            EXPECT_EQ(resume->text, *c.resume_text);
            EXPECT_EQ(pause, nullptr);
        } else {
            EXPECT_EQ(resume, nullptr);
            ASSERT_NE(pause, nullptr);
            EXPECT_EQ(pause->children.size(), 3u);
        }
    }
}

// A clock that moves on by a minute every time it is read.
class RunningClock final : public Clock {
  public:
    // fetch_add returns the value before adding, so the first reading gives the set time and each
    // later one is 60 s further on.
    std::uint64_t unix_seconds() const override { return m_seconds.fetch_add(60); }
    // This goes through unix_seconds, so reading milliseconds also moves the clock on by a minute.
    std::uint64_t unix_millis() const override { return unix_seconds() * 1000; }
    std::chrono::steady_clock::time_point monotonic() const override { return {}; }
    void sleep_for(std::chrono::milliseconds) override {}

    void set(std::uint64_t seconds) { m_seconds = seconds; }

  private:
    // Mutable because the const reading methods advance it.
    mutable std::atomic<std::uint64_t> m_seconds{now};
};

TEST_F(TrayMenuTest, CountsThePauseFromOneReadingOfTheClock) {
    StoreFixture fixture;
    // The pause ends 30 s after the first reading, which rounds up to 1 minute left.
    ASSERT_TRUE(fixture.store().update_settings([](Settings& s) { s.paused_until = now + 30; }));
    RunningClock clock;
    clock.set(now);
    // A second reading would see the pause over and count the minutes left from a time past its
    // end.
    const Menu menu = current_tray_menu(fixture.store(), clock);
    const MenuItem* resume = find_item(menu, "resume");
    ASSERT_NE(resume, nullptr);
    EXPECT_EQ(resume->text, "Paused (1 min left) \u2014 resume");
}

// Built-in texts follow the language, but the user's status names are shown as written. A blank
// name still becomes the translated form of "Untitled".
TEST_F(TrayMenuTest, SpeaksTheCurrentLanguageButKeepsStatusNames) {
    Settings settings;
    settings.mode = "custom";
    settings.paused_until = now + 1800;
    settings.statuses = {own_status("mine-a", "Chilling"), own_status("mine-b", " ")};
    set_language("sr");
    std::vector<std::string> texts;
    // A std::function is used so the lambda can call itself on each item's children. The walk is
    // depth-first and skips separators, so child texts come right after their parent's text.
    std::function<void(const std::vector<MenuItem>&)> collect =
        [&](const std::vector<MenuItem>& items) {
            for (const MenuItem& item : items) {
                if (item.kind != MenuItem::Kind::separator) texts.push_back(item.text);
                collect(item.children);
            }
        };
    collect(build_tray_menu(settings, now));
    // There is no Pause submenu here because the pause is running, so the resume text stands in
    // its place.
    const std::vector<std::string> expected{"Otvori Vantorel",
                                            "Prati šta radim",
                                            "Prikaži status",
                                            "Chilling",
                                            "Bez naziva",
                                            "Isključeno",
                                            "Pauzirano (još 30 min) \u2014 nastavi",
                                            "Izađi"};
    EXPECT_EQ(texts, expected);
}

// Whatever the notification area cuts off the end of a long tooltip, the word that a change is
// not saved comes first.
TEST_F(TrayMenuTest, TheTooltipSaysFirstThatSettingsCouldNotBeSaved) {
    const std::string status = "Vantorel \u2014 Playing chess";
    struct Case {
        const char* language;
        bool unsaved;
        std::string tooltip;
    };
    // The warning goes before the status on its own line only when unsaved is true, and it is
    // translated like the rest.
    const Case cases[] = {
        {"", false, status},
        {"", true, "Settings could not be saved\n" + status},
        {"sr", true, "Podešavanja nisu mogla da se sačuvaju\n" + status},
        {"sr", false, status},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + (c.unsaved ? " unsaved" : " saved"));
        set_language(c.language);
        EXPECT_EQ(tooltip_with_settings_state(status, c.unsaved), c.tooltip);
    }
}

TEST(TrayMenuRefresh, PutsANewMenuOnTheIconAfterEveryChangeOnly) {
    StoreFixture fixture;
    MainTray main_tray;
    // ManualClock is given milliseconds, so this is the same moment as now.
    ManualClock clock(now * 1000);
    // The fixture runs this hook on store changes, and it rebuilds the menu through main_tray.
    fixture.refresh_tray = [&] { refresh_tray_menu(main_tray, fixture.store(), clock); };

    // Before the set-up step has made the icon, a change finds none and changes nothing.
    ASSERT_TRUE(fixture.store().update_settings([](Settings& s) { s.mode = "off"; }));

    auto tray = std::make_shared<FakeTray>();
    main_tray.set(tray);
    ASSERT_TRUE(fixture.store().update_settings([](Settings& s) { s.paused_until = now + 600; }));
    // Exactly one menu, so the change made before the icon existed produced none. Its mode "off"
    // still shows, because the menu reads all current settings.
    ASSERT_EQ(tray->menus().size(), 1u);
    const Menu menu = tray->menus().back();
    const MenuItem* resume = find_item(menu, "resume");
    ASSERT_NE(resume, nullptr);
    EXPECT_EQ(resume->text, "Paused (10 min left) \u2014 resume");
    EXPECT_EQ(ticked(menu), std::vector<std::string>{"mode:off"});

    // A change that cannot be saved is in force all the same: the menu shows it.
    fixture.block_writes();
    // update_settings reports the failed write, yet the tray still gets a second menu, now without
    // the resume item.
    EXPECT_FALSE(fixture.store().update_settings([](Settings& s) { s.paused_until = 0; }));
    ASSERT_EQ(tray->menus().size(), 2u);
    EXPECT_EQ(find_item(tray->menus().back(), "resume"), nullptr);
    EXPECT_NE(find_item(tray->menus().back(), "pause"), nullptr);

    // Reading the settings rebuilds nothing.
    (void)fixture.store().current_settings();
    EXPECT_EQ(tray->menus().size(), 2u);
}

}  // namespace
}  // namespace vantorel
