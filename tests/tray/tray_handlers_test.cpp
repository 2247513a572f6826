#include "tray/tray_handlers.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "fakes/child_text_linux.hpp"
#include "fakes/manual_clock.hpp"
#include "fakes/no_free_descriptor_linux.hpp"
#include "fakes/recording_shell.hpp"
#include "fakes/settings_store_fixture.hpp"
#include "i18n/translate.hpp"
#include "settings/settings_json.hpp"
#include "settings/settings_reader.hpp"
#include "tray/menu_reading.hpp"
#include "tray/tray_menu.hpp"

namespace vantorel {
namespace {

using testing::FakeEventLoop;
using testing::FakeTray;
using testing::FakeWindow;
using testing::find_item;
using testing::ManualClock;
using testing::StoreFixture;
using testing::ticked;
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

Status status_of_id(std::string id) {
    Status status;
    status.id = std::move(id);
    return status;
}

TEST(TrayChoices, ChangeOnlyTheirOwnKeys) {
    Settings before;
    before.mode = "off";
    before.status = "mine-a";
    before.statuses = {status_of_id("mine-a"), status_of_id("mine-b")};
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

// A menu made from other settings (the defaults' while settings.json could not be read, or one
// made before the page took a status away) offers statuses that the settings in force may not
// hold: custom mode with such a status showed nothing in place of the person's own choice.
TEST(TrayChoices, AStatusTheSettingsDoNotHoldChangesNothing) {
    Settings before;
    before.mode = "follow";
    before.status = "mine-a";
    before.statuses = {status_of_id("mine-a")};
    Settings settings = before;
    EXPECT_FALSE(apply_tray_choice(settings, {Kind::status, 0, "mine-chilling"}, now));
    EXPECT_EQ(settings, before);
    // The empty id is no status of anybody's: custom mode with none, as the id asks.
    EXPECT_TRUE(apply_tray_choice(settings, {Kind::status, 0, ""}, now));
    EXPECT_EQ(settings.mode, "custom");
    EXPECT_EQ(settings.status, "");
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

// Not saved, the change is in force all the same (it stays in memory for the next successful
// write, and the engine acts on it): the menu shows it, the page hears nothing.
TEST_F(TrayHandlersTest, AChangeThatCannotBeSavedIsShownInTheMenuOnlyAndNotAnnounced) {
    m_fixture.block_writes();
    choose("mode:off");
    EXPECT_TRUE(m_fixture.events().empty());
    EXPECT_FALSE(m_fixture.flag().is_set());
    ASSERT_EQ(m_tray->menus().size(), 1u);
    EXPECT_EQ(ticked(last_menu()), std::vector<std::string>{"mode:off"});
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

Settings persons_settings() {
    Settings settings = default_settings();
    settings.mode = "follow";
    settings.theme = "mine";
    Status writing;
    writing.id = "mine-writing";
    writing.name = "Writing";
    settings.statuses = {writing};
    return settings;
}

// settings.json held at start (here no descriptor is free; on Windows another program holds it
// without sharing): the set-up step's menu is the defaults'. A choice made then went into the
// defaults in memory and was dropped once the file could be read, while the menu kept the
// defaults' ticks. It is made again on the person's settings, and the menu always shows what is
// in force.
TEST(TrayWhileSettingsAreHeld, AChoiceMadeMeanwhileHoldsOnThePersonsSettingsAndInTheMenu) {
    SettingsStoreOptions options;
    options.read_patience = std::chrono::milliseconds(200);
    StoreFixture fixture(options);
    std::filesystem::create_directories(fixture.settings_file().parent_path());
    const std::string on_disk = settings_to_pretty_json(persons_settings());
    testing::write_file(fixture.settings_file(), on_disk);
    ManualClock clock(now * 1000);
    MainTray main_tray;
    auto tray = std::make_shared<FakeTray>();
    main_tray.set(tray);
    FakeWindow window;
    FakeEventLoop loop;
    fixture.refresh_tray = [&] { refresh_tray_menu(main_tray, fixture.store(), clock); };
    attach_tray_handlers(*tray, TrayParts{fixture.store(), window, loop, clock});

    {
        testing::NoFreeDescriptor held;
        refresh_tray_menu(main_tray, fixture.store(), clock);
        tray->on_menu("mode:off");
        tray->on_menu("pause:1800");
    }
    auto menus = tray->menus();
    ASSERT_EQ(menus.size(), 3u);
    EXPECT_EQ(ticked(menus[0]), std::vector<std::string>{"mode:follow"}) << "the defaults'";
    EXPECT_EQ(ticked(menus[2]), std::vector<std::string>{"mode:off"});
    EXPECT_NE(find_item(menus[2], "resume"), nullptr);
    EXPECT_EQ(testing::read_file(fixture.settings_file()), on_disk) << "nothing replaced it";
    EXPECT_TRUE(fixture.events().empty());

    // The engine's next pass reads the settings: the person's, the choices made again on them.
    (void)fixture.store().current_settings();
    Settings expected = persons_settings();
    expected.mode = "off";
    expected.paused_until = now + 1800;
    EXPECT_EQ(testing::read_file(fixture.settings_file()), settings_to_pretty_json(expected));
    EXPECT_EQ(fixture.store().current_settings(), expected);
    EXPECT_EQ(fixture.events(), std::vector<std::string>{settings_to_json(expected)});
    menus = tray->menus();
    ASSERT_EQ(menus.size(), 4u);
    EXPECT_EQ(ticked(menus[3]), std::vector<std::string>{"mode:off"});
    const MenuItem* writing = find_item(menus[3], "status:mine-writing");
    ASSERT_NE(writing, nullptr) << "the person's own statuses are listed";
    EXPECT_EQ(writing->text, "Writing");
    const MenuItem* resume = find_item(menus[3], "resume");
    ASSERT_NE(resume, nullptr);
    EXPECT_EQ(resume->text, "Paused (30 min left) \u2014 resume");
}

// A settings.json this user may not read (mode 000 here; as root the tray runs in a child that
// is another user, who owns the folder and the file): the menu lists the defaults' statuses. A
// status picked there was kept and made again on the person's settings once they could be
// read, and saved: their own status gave way to an id their statuses do not have, and nothing
// showed. It is made again only on settings that hold that status; the pause picked beside it
// holds either way.
TEST(TrayWhileSettingsAreRefused, AStatusPickedFromTheDefaultsHoldsOnlyWhereThePersonHasIt) {
    const bool root = ::geteuid() == 0;
    const uid_t user = root ? testing::unprivileged_user : ::geteuid();
    struct Case {
        const char* name;
        bool person_has_it;
        std::string mode_after;
        std::string status_after;
    };
    const Case cases[] = {
        {"a status the person does not have", false, "follow", "mine-writing"},
        {"a status the person has too", true, "custom", "mine-chilling"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir temp;
        const std::filesystem::path folder = temp.path() / "config";
        std::filesystem::create_directories(folder);
        const std::filesystem::path file = folder / "settings.json";
        // Following what they do, with a status of their own for the custom mode.
        Settings person = persons_settings();
        person.status = "mine-writing";
        if (c.person_has_it) {
            Status chilling;
            chilling.id = "mine-chilling";
            chilling.name = "My own chilling";
            person.statuses.push_back(chilling);
        }
        testing::write_file(file, settings_to_pretty_json(person));
        ASSERT_EQ(::chown(folder.c_str(), user, user), 0);
        ASSERT_EQ(::chown(file.c_str(), user, user), 0);
        ASSERT_EQ(::chmod(file.c_str(), 0), 0);

        const auto report = testing::text_from_child([&]() -> std::string {
            if (root && (::setgid(user) != 0 || ::setuid(user) != 0)) {
                return "the child could not drop root";
            }
            testing::FixedAppDirs dirs(folder);
            RefreshFlag flag;
            MainTray main_tray;
            auto tray = std::make_shared<FakeTray>();
            main_tray.set(tray);
            ManualClock clock(now * 1000);
            SettingsHooks hooks;
            SettingsStore* in_use = nullptr;
            hooks.refresh_tray_menu = [&] { refresh_tray_menu(main_tray, *in_use, clock); };
            SettingsStore store(dirs, flag, hooks);
            in_use = &store;
            FakeWindow window;
            FakeEventLoop loop;
            attach_tray_handlers(*tray, TrayParts{store, window, loop, clock});
            refresh_tray_menu(main_tray, store, clock);
            std::string text = find_item(tray->menus().back(), "status:mine-chilling") != nullptr
                                   ? "the defaults' status listed"
                                   : "the defaults' status not listed";
            tray->on_menu("status:mine-chilling");
            tray->on_menu("pause:1800");
            ::chmod(file.c_str(), 0600);
            const Settings read = store.current_settings();
            return text + "|" + read.mode + " " + read.status + " paused until " +
                   std::to_string(read.paused_until);
        });
        EXPECT_EQ(report, "the defaults' status listed|" + c.mode_after + " " + c.status_after +
                              " paused until " + std::to_string(now + 1800));
        Settings expected = person;
        expected.mode = c.mode_after;
        expected.status = c.status_after;
        expected.paused_until = now + 1800;
        EXPECT_EQ(testing::read_file(file), settings_to_pretty_json(expected)) << "saved";
    }
}

}  // namespace
}  // namespace vantorel
