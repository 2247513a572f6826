#include "tray/tray_handlers.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "fakes/manual_clock.hpp"
#include "i18n/translate.hpp"
#include "settings/settings_reader.hpp"
#include "tray/shell_fakes.hpp"
#include "tray/tray_menu.hpp"

namespace vantorel {
namespace {

using testing::FakeEventLoop;
using testing::FakeTray;
using testing::FakeWindow;
using testing::ManualClock;
using testing::StoreFixture;
using Kind = TrayChoice::Kind;

constexpr std::uint64_t now = 1'700'000'000;
constexpr std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();

TEST(TrayItemIds, ReadEveryIdTheMenuGivesAndNothingElse) {
    struct Case {
        std::string id;
        TrayChoice expected;
    };
    const Case cases[] = {
        {"open", {Kind::open, 0, ""}},
        {"quit", {Kind::quit, 0, ""}},
        {"resume", {Kind::resume, 0, ""}},
        {"mode:off", {Kind::mode_off, 0, ""}},
        {"mode:follow", {Kind::mode_follow, 0, ""}},
        {"pause:1800", {Kind::pause, 1800, ""}},
        {"pause:10800", {Kind::pause, 10800, ""}},
        {"pause:+900", {Kind::pause, 900, ""}},
        {"pause:0", {Kind::pause, 0, ""}},
        {"pause:007", {Kind::pause, 7, ""}},
        {"pause:18446744073709551615", {Kind::pause, largest, ""}},
        {"status:mine-chilling", {Kind::status, 0, "mine-chilling"}},
        {"status:", {Kind::status, 0, ""}},
        {"status:pause:10", {Kind::status, 0, "pause:10"}},
        {"status: spaced ", {Kind::status, 0, " spaced "}},
        // No number after "pause:", and not a status either.
        {"pause:", {}},
        {"pause:+", {}},
        {"pause:-900", {}},
        {"pause:++9", {}},
        {"pause:9a0", {}},
        {"pause: 900", {}},
        {"pause:900 ", {}},
        {"pause:18446744073709551616", {}},
        {"pause:99999999999999999999", {}},
        // Exact ids only.
        {"Open", {}},
        {"quit ", {}},
        {"mode:Off", {}},
        {"mode:", {}},
        {"statuses", {}},
        {"pause", {}},
        {"Status:x", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("id \"" + c.id + "\"");
        EXPECT_EQ(parse_tray_item(c.id), c.expected);
    }
}

TEST(TrayChoices, ChangeOnlyTheirOwnKeys) {
    Settings before;
    before.mode = "off";
    before.status = "mine-a";
    before.paused_until = now + 100;
    before.theme = "dawn";

    struct Case {
        const char* name;
        TrayChoice choice;
        std::function<void(Settings&)> expected_change;
    };
    const Case cases[] = {
        {"a status",
         {Kind::status, 0, "mine-b"},
         [](Settings& s) {
             s.mode = "custom";
             s.status = "mine-b";
         }},
        {"the empty status",
         {Kind::status, 0, ""},
         [](Settings& s) {
             s.mode = "custom";
             s.status = "";
         }},
        {"follow", {Kind::mode_follow, 0, ""}, [](Settings& s) { s.mode = "follow"; }},
        {"off again", {Kind::mode_off, 0, ""}, [](Settings&) {}},
        {"pause", {Kind::pause, 1800, ""}, [](Settings& s) { s.paused_until = now + 1800; }},
        {"pause past the end of time",
         {Kind::pause, largest - 5, ""},
         [](Settings& s) { s.paused_until = largest; }},
        {"resume", {Kind::resume, 0, ""}, [](Settings& s) { s.paused_until = 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings settings = before;
        EXPECT_TRUE(apply_tray_choice(settings, c.choice, now));
        Settings expected = before;
        c.expected_change(expected);
        EXPECT_EQ(settings, expected);
    }
    for (const Kind kind : {Kind::open, Kind::quit, Kind::nothing}) {
        Settings settings = before;
        EXPECT_FALSE(apply_tray_choice(settings, {kind, 0, ""}, now));
        EXPECT_EQ(settings, before);
    }
}

// The tray wired as the set-up step wires it: handlers on the icon, the store rebuilding the
// menu after each saved change.
class TrayHandlersTest : public ::testing::Test {
  protected:
    TrayHandlersTest() : m_clock(now * 1000) {
        set_language("");
        m_fixture.refresh_tray = [this] {
            refresh_tray_menu(m_main_tray, m_fixture.store(), m_clock);
        };
        m_main_tray.set(m_tray);
        attach_tray_handlers(*m_tray, TrayParts{m_fixture.store(), m_window, m_loop, m_clock});
    }

    void choose(const std::string& id) { m_tray->on_menu(id); }

    Settings saved() const {
        auto text = testing::read_file(m_fixture.settings_file());
        auto settings = parse_settings(text);
        EXPECT_TRUE(settings) << text;
        return settings ? *settings : Settings{};
    }

    const Menu& last_menu() const {
        static Menu none;
        m_menus = m_tray->menus();
        return m_menus.empty() ? none : m_menus.back();
    }

    StoreFixture m_fixture;
    ManualClock m_clock;
    MainTray m_main_tray;
    std::shared_ptr<FakeTray> m_tray = std::make_shared<FakeTray>();
    FakeWindow m_window;
    FakeEventLoop m_loop;
    mutable std::vector<Menu> m_menus;
};

const MenuItem* find_item(const std::vector<MenuItem>& items, std::string_view id) {
    for (const MenuItem& item : items) {
        if (item.id == id) return &item;
        if (const MenuItem* inner = find_item(item.children, id)) return inner;
    }
    return nullptr;
}

TEST_F(TrayHandlersTest, PauseForThirtyMinutesIsSavedAndShownInTheMenu) {
    choose("pause:1800");
    EXPECT_EQ(saved().paused_until, now + 1800);
    EXPECT_EQ(m_fixture.events().size(), 1u);
    EXPECT_TRUE(m_fixture.flag().is_set());
    const MenuItem* resume = find_item(last_menu(), "resume");
    ASSERT_NE(resume, nullptr);
    EXPECT_EQ(resume->text, "Paused (30 min left) \u2014 resume");
}

TEST_F(TrayHandlersTest, ResumeAfterThePauseRanOutBringsBackPauseFor) {
    choose("pause:+900");
    EXPECT_EQ(saved().paused_until, now + 900);
    m_clock.advance(std::chrono::seconds(1000));
    choose("resume");
    EXPECT_EQ(saved().paused_until, 0u);
    EXPECT_EQ(find_item(last_menu(), "resume"), nullptr);
    EXPECT_NE(find_item(last_menu(), "pause"), nullptr);
}

TEST_F(TrayHandlersTest, ChoosingAStatusKeepsARunningPause) {
    choose("pause:3600");
    choose("status:mine-chilling");
    const Settings settings = saved();
    EXPECT_EQ(settings.mode, "custom");
    EXPECT_EQ(settings.status, "mine-chilling");
    EXPECT_EQ(settings.paused_until, now + 3600);
    const MenuItem* item = find_item(last_menu(), "status:mine-chilling");
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->checked);
}

TEST_F(TrayHandlersTest, ChoosingTheTickedOffAgainStillSavesAndRebuilds) {
    choose("mode:off");
    choose("mode:off");
    EXPECT_EQ(saved().mode, "off");
    EXPECT_EQ(m_fixture.events().size(), 2u);
    EXPECT_EQ(m_tray->menus().size(), 2u);
}

TEST_F(TrayHandlersTest, IdsThatAreNoChoiceChangeNothing) {
    for (const std::string id : {"pause:", "pause:-5", "pause:1x", "statuses", "Quit", ""}) {
        SCOPED_TRACE(id);
        choose(id);
    }
    EXPECT_FALSE(std::filesystem::exists(m_fixture.settings_file()));
    EXPECT_TRUE(m_fixture.events().empty());
    EXPECT_TRUE(m_tray->menus().empty());
    EXPECT_TRUE(m_window.actions.empty());
    EXPECT_FALSE(m_loop.exit_code);
}

TEST_F(TrayHandlersTest, AChangeThatCannotBeSavedIsNotAnnounced) {
    m_fixture.block_writes();
    choose("mode:off");
    EXPECT_TRUE(m_fixture.events().empty());
    EXPECT_TRUE(m_tray->menus().empty());
    EXPECT_FALSE(m_fixture.flag().is_set());
    // It stays in memory for the next successful write.
    EXPECT_EQ(m_fixture.store().current_settings().mode, "off");
}

TEST_F(TrayHandlersTest, OpenAndAPrimaryClickShowTheWindowAndQuitEndsWithZero) {
    choose("open");
    m_tray->on_click();
    EXPECT_EQ(m_window.actions, (std::vector<std::string>{"show", "show"}));
    EXPECT_FALSE(m_loop.exit_code);

    choose("quit");
    EXPECT_EQ(m_loop.exit_code, 0);
    EXPECT_TRUE(m_fixture.events().empty());
}

}  // namespace
}  // namespace vantorel
