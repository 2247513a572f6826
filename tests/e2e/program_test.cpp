// The real program, started as a process of its own on a private X server (with a window
// manager) and a private session bus, with a temporary configuration folder and runtime folder.
// The test plays the desktop's tray host (a StatusNotifierWatcher on that bus) and Discord (a
// socket in the runtime folder), and ends every process it started by its pid.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/program_environment.hpp"
#include "fakes/accessibility_bus.hpp"
#include "fakes/dbus_session.hpp"
#include "fakes/discord_waits.hpp"
#include "fakes/fake_discord_server.hpp"
#include "fakes/file_bytes.hpp"
#include "fakes/main_loop.hpp"
#include "fakes/status_notifier_host.hpp"
#include "fakes/x_session.hpp"
#include "league/league_fixture.hpp"
#include "platform/linux/window_list_x11.hpp"
#include "platform/window_state.hpp"

// Last: Xlib defines macros (None, Status) that other headers use as names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vantorel {
namespace {

using nlohmann::json;
using testing::AccessibilityBus;
using testing::CannedServer;
using testing::ChildProcess;
using testing::DbusMenuEntry;
using testing::DbusSession;
using testing::FakeDiscordServer;
using testing::spin_until;
using testing::StatusNotifierHost;
using testing::TempDir;
using testing::XSession;

constexpr const char* app_id = "1234567890123";

// Settings that show one status of the user's own in custom mode.
json custom_status_settings(bool close_to_tray) {
    return json{
        {"mode", "custom"},
        {"status", "mine-test"},
        {"defaultApp", app_id},
        {"apps", json::array({{{"id", app_id}, {"name", "Tests"}}})},
        {"statuses", json::array({{{"id", "mine-test"},
                                   {"name", "Testing"},
                                   {"kind", "playing"},
                                   {"details", "Writing tests"},
                                   {"state", "for the whole program"},
                                   {"appId", app_id}}})},
        {"closeToTray", close_to_tray},
        {"readyVersion", 3},
    };
}

class ProgramTest : public ::testing::Test {
  protected:
    // With `tray`, the desktop shows tray icons from the start: the test's watcher is on the
    // bus and jwm's panel holds an XEmbed tray.
    explicit ProgramTest(bool tray = true)
        : m_x(XSession::Options{true, {"-screen", "0", "1600x1000x24"}, tray}),
          m_discord(m_runtime.path() / "discord-ipc-0") {
        std::filesystem::permissions(m_runtime.path(), std::filesystem::perms::owner_all);
        if (tray) start_tray_host();
    }

    // The desktop's tray host comes: a StatusNotifierWatcher takes the bus name.
    void start_tray_host() { m_host.emplace(m_bus.address()); }

    ~ProgramTest() override {
        for (auto& program : m_programs) program.stop();
    }

    std::filesystem::path config_folder() const {
        return m_config.path() / "config" / "com.vantorel.app";
    }
    std::filesystem::path settings_file() const { return config_folder() / "settings.json"; }

    void write_settings(const json& settings) {
        std::filesystem::create_directories(config_folder());
        std::ofstream(settings_file()) << settings.dump(2);
    }

    json read_settings() const {
        std::ifstream in(settings_file());
        return json::parse(in, nullptr, false);
    }

    // Starts the program with `arguments` after its path, through `wrapper` (a program that
    // starts it in its own place, as setpriv does) when one is given; the test ends it at the
    // latest in its destructor.
    ChildProcess& launch(const std::vector<std::string>& arguments = {},
                         const std::vector<std::string>& wrapper = {}) {
        std::vector<std::string> argv = wrapper;
        argv.push_back(VANTOREL_PROGRAM);
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        ChildProcess::Options options;
        options.environment = testing::program_environment(
            m_x.display(), m_bus.address(), m_a11y.address(), m_runtime.path(), m_config.path());
        options.quiet = false;
        m_programs.emplace_back(argv, options);
        return m_programs.back();
    }

    // The bus name of the one tray item that registered with the test's watcher.
    std::string tray_item() {
        EXPECT_TRUE(spin_until([&] { return !m_host->registered_items().empty(); }))
            << "no tray item registered";
        return m_host->registered_items().empty() ? "" : m_host->registered_items().front();
    }

    std::optional<DbusMenuEntry> menu(const std::string& item) { return m_host->menu_layout(item); }

    // Chooses the tray menu entry with this label, as a panel does.
    void choose(const std::string& item, const std::string& label) {
        auto layout = menu(item);
        ASSERT_TRUE(layout) << m_host->last_error();
        const DbusMenuEntry* entry = layout->find(label);
        ASSERT_NE(entry, nullptr) << "no menu entry " << label;
        ASSERT_TRUE(m_host->click_menu_entry(item, entry->id)) << m_host->last_error();
    }

    // The program's visible windows titled "Vantorel".
    std::vector<OpenWindow> shown_windows(const ChildProcess& program) const {
        std::vector<OpenWindow> found;
        for (auto& window : X11WindowList(m_x.environment()).list_open_windows()) {
            if (window.pid == static_cast<std::uint32_t>(program.pid()) &&
                window.title == "Vantorel") {
                found.push_back(window);
            }
        }
        return found;
    }

    bool window_shows(const ChildProcess& program) {
        return spin_until([&] { return !shown_windows(program).empty(); });
    }

    // The window manager's close button: WM_DELETE_WINDOW to the window.
    void request_close(WindowHandle window) const {
        Display* display = XOpenDisplay(m_x.display().c_str());
        ASSERT_NE(display, nullptr);
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = static_cast<Window>(window);
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] =
            static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, static_cast<Window>(window), False, NoEventMask, &event);
        XCloseDisplay(display);
    }

    // The window's frame on the screen as the X server has it (the window has no frame of the
    // window manager's).
    WindowGeometry frame_of(WindowHandle window) const {
        Display* display = XOpenDisplay(m_x.display().c_str());
        if (display == nullptr) return {};
        WindowGeometry frame;
        XWindowAttributes attributes{};
        Window child = 0;
        if (XGetWindowAttributes(display, static_cast<Window>(window), &attributes) != 0) {
            XTranslateCoordinates(display, static_cast<Window>(window), DefaultRootWindow(display),
                                  0, 0, &frame.x, &frame.y, &child);
            frame.width = attributes.width;
            frame.height = attributes.height;
        }
        XCloseDisplay(display);
        return frame;
    }

    // Maximises the window through the window manager, as its keyboard shortcut or a pager
    // would: a _NET_WM_STATE request to the root window.
    void maximize(WindowHandle window) const {
        Display* display = XOpenDisplay(m_x.display().c_str());
        ASSERT_NE(display, nullptr);
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = static_cast<Window>(window);
        event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = 1;  // add
        event.xclient.data.l[1] =
            static_cast<long>(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False));
        event.xclient.data.l[2] =
            static_cast<long>(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
        event.xclient.data.l[3] = 1;  // a normal application
        XSendEvent(display, DefaultRootWindow(display), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XCloseDisplay(display);
    }

    // Whether the window's place on the screen shows more than one colour: the page has been
    // drawn in it, not only its background.
    bool page_drawn(WindowHandle window) const {
        const WindowGeometry frame = frame_of(window);
        Display* display = XOpenDisplay(m_x.display().c_str());
        if (display == nullptr) return false;
        // The part of the window on the screen (the screen's image has no other).
        const int left = std::max(frame.x, 0);
        const int top = std::max(frame.y, 0);
        const int width = std::min(frame.x + frame.width, DisplayWidth(display, 0)) - left;
        const int height = std::min(frame.y + frame.height, DisplayHeight(display, 0)) - top;
        bool drawn = false;
        if (width > 0 && height > 0) {
            XImage* image = XGetImage(display, DefaultRootWindow(display), left, top,
                                      static_cast<unsigned>(width), static_cast<unsigned>(height),
                                      AllPlanes, ZPixmap);
            if (image != nullptr) {
                const unsigned long first = XGetPixel(image, 0, 0);
                for (int y = 0; y < height && !drawn; y += 2) {
                    for (int x = 0; x < width && !drawn; x += 2) {
                        drawn = XGetPixel(image, x, y) != first;
                    }
                }
                XDestroyImage(image);
            }
        }
        XCloseDisplay(display);
        return drawn;
    }

    // A round trip through the window manager, which answers a request for a window's frame
    // extents by setting them on that window (one of the test's own here): once it has, it has
    // dealt with everything the X server handed it before, a window to take in among them.
    bool window_manager_caught_up() const {
        Display* display = XOpenDisplay(m_x.display().c_str());
        if (display == nullptr) return false;
        const Window own =
            XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = own;
        event.xclient.message_type = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
        event.xclient.format = 32;
        XSendEvent(display, DefaultRootWindow(display), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XFlush(display);
        const bool answered = spin_until([&] {
            Atom type = 0;
            int format = 0;
            unsigned long count = 0;
            unsigned long after = 0;
            unsigned char* data = nullptr;
            const bool set = XGetWindowProperty(display, own, extents, 0, 4, False, AnyPropertyType,
                                                &type, &format, &count, &after, &data) == Success &&
                             type != 0;
            if (data != nullptr) XFree(data);
            return set;
        });
        XDestroyWindow(display, own);
        XCloseDisplay(display);
        return answered;
    }

    // A round trip to `program` through its tray icon's object on the bus, answered from its
    // main loop once everything before the call there has been done (its start-up among them,
    // with a window it would have shown asked for). `host` may be one that is no watcher.
    static bool answers_from_its_loop(StatusNotifierHost& host, const ChildProcess& program) {
        const std::string item =
            "org.kde.StatusNotifierItem-" + std::to_string(program.pid()) + "-1";
        return spin_until([&] { return !host.tooltip_title(item).empty(); });
    }

    json window_state_file() const {
        std::ifstream state(config_folder() / ".window-state.json");
        return json::parse(state, nullptr, false);
    }

    bool discord_got_details(const std::string& details) {
        return testing::wait_for_activity_with_details(m_discord, details).has_value();
    }

    XSession m_x;
    DbusSession m_bus;
    AccessibilityBus m_a11y;
    TempDir m_runtime;
    TempDir m_config;
    std::optional<StatusNotifierHost> m_host;
    FakeDiscordServer m_discord;
    std::deque<ChildProcess> m_programs;  // launch hands out references that must stay valid
};

TEST_F(ProgramTest, ShowsTheCustomStatusThenPausesAndQuitsFromTheTrayMenu) {
    write_settings(custom_status_settings(true));
    auto& program = launch();

    const std::string item = tray_item();
    ASSERT_FALSE(item.empty());
    ASSERT_TRUE(discord_got_details("Writing tests"));
    EXPECT_EQ(m_discord.handshake_client_ids(), std::vector<std::string>{app_id});
    EXPECT_TRUE(spin_until([&] {
        return m_host->tooltip_title(item) == "Vantorel — Writing tests · for the whole program";
    })) << m_host->tooltip_title(item);
    EXPECT_TRUE(window_shows(program)) << "started without --minimized";

    const auto before = static_cast<std::uint64_t>(std::time(nullptr));
    choose(item, "30 minutes");
    ASSERT_TRUE(spin_until([&] { return read_settings().value("pausedUntil", 0ULL) != 0; }));
    const auto after = static_cast<std::uint64_t>(std::time(nullptr));
    const json stored = read_settings();
    EXPECT_GE(stored["pausedUntil"].get<std::uint64_t>(), before + 1800);
    EXPECT_LE(stored["pausedUntil"].get<std::uint64_t>(), after + 1800);
    EXPECT_EQ(stored["mode"], "custom") << "a pause leaves the mode alone";

    // The engine closes its pipe to Discord and the tray tells that nothing shows.
    EXPECT_TRUE(spin_until([&] { return m_discord.open_connections() == 0; }));
    EXPECT_TRUE(spin_until([&] {
        return m_host->tooltip_title(item) == "Vantorel — nothing showing";
    })) << m_host->tooltip_title(item);
    auto layout = menu(item);
    ASSERT_TRUE(layout);
    EXPECT_NE(layout->find("Paused (30 min left) — resume"), nullptr);
    EXPECT_EQ(layout->find("30 minutes"), nullptr);

    choose(item, "Quit");
    EXPECT_EQ(program.wait_for_exit(), 0);
    // Ending through the loop keeps the window's size and place for the next start.
    const json saved = window_state_file();
    ASSERT_TRUE(saved.is_object());
    EXPECT_EQ(saved["main"]["width"], 1240);
    EXPECT_EQ(saved["main"]["height"], 820);
}

// A change from the tray that cannot be saved is not silent: the tooltip says so first, and the
// change is saved by the engine's next pass once it can be.
TEST_F(ProgramTest, AChangeThatCannotBeSavedIsToldInTheTooltipAndSavedOnceItCanBe) {
    write_settings(custom_status_settings(true));
    launch({"--minimized"});
    const std::string item = tray_item();
    ASSERT_FALSE(item.empty());
    ASSERT_TRUE(discord_got_details("Writing tests"));

    // A folder where settings.json was: no new file can take its place.
    std::filesystem::remove(settings_file());
    std::filesystem::create_directories(settings_file() / "in the way");
    choose(item, "Off");
    const std::string unsaved = "Settings could not be saved\n";
    EXPECT_TRUE(spin_until([&] { return m_host->tooltip_title(item).starts_with(unsaved); }))
        << m_host->tooltip_title(item);
    // The change counts all the same: nothing shows on Discord.
    EXPECT_TRUE(spin_until([&] { return m_discord.open_connections() == 0; }));

    std::filesystem::remove_all(settings_file());
    EXPECT_TRUE(spin_until([&] {
        const json saved = read_settings();
        return saved.is_object() && saved.value("mode", "") == "off";
    })) << "the engine's pass did not save the change";
    EXPECT_TRUE(spin_until([&] {
        return m_host->tooltip_title(item) == "Vantorel \u2014 nothing showing";
    })) << m_host->tooltip_title(item);
}

// A settings.json that the user may not read leaves the defaults in force, and nothing can be
// saved in its place; the tooltip said so only once a change had failed. It says so from the
// start, and no more once the file can be read and the person's settings are in force. (Root
// reads every file: as root the program runs without the capabilities that let it, so that
// the file's mode 000 refuses it as it refuses anybody else.)
TEST_F(ProgramTest, ASettingsFileThatCannotBeReadIsToldInTheTooltipFromTheStart) {
    write_settings(custom_status_settings(true));
    std::filesystem::permissions(settings_file(), std::filesystem::perms::none);
    std::vector<std::string> without_root_reading;
    if (::geteuid() == 0) {
        without_root_reading = {"setpriv", "--inh-caps=-dac_override,-dac_read_search",
                                "--bounding-set=-dac_override,-dac_read_search"};
    }
    launch({"--minimized"}, without_root_reading);
    const std::string item = tray_item();
    ASSERT_FALSE(item.empty());
    const std::string unsaved = "Settings could not be saved\n";
    EXPECT_TRUE(m_host->tooltip_title(item).starts_with(unsaved)) << m_host->tooltip_title(item);

    std::filesystem::permissions(
        settings_file(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ASSERT_TRUE(discord_got_details("Writing tests")) << "the person's settings are read";
    EXPECT_TRUE(spin_until([&] {
        return m_host->tooltip_title(item) ==
               "Vantorel \u2014 Writing tests \u00b7 for the whole program";
    })) << m_host->tooltip_title(item);
}

// The window draws on the CPU: neither the toolkit nor the web view may load an OpenGL driver
// (Mesa's, with libLLVM for the software one) into the program for it.
TEST_F(ProgramTest, LoadsNoOpenGLDriverForItsWindow) {
    write_settings(custom_status_settings(true));
    auto& program = launch();
    ASSERT_TRUE(window_shows(program));
    ASSERT_TRUE(discord_got_details("Writing tests"));
    // Looked at once the page's web process has drawn the page in the window.
    const WindowHandle window = shown_windows(program).front().window;
    ASSERT_TRUE(spin_until([&] { return page_drawn(window); }, std::chrono::seconds(60)))
        << "the page was never drawn";
    const std::string maps_path = "/proc/" + std::to_string(program.pid()) + "/maps";
    std::ifstream maps(maps_path);
    ASSERT_TRUE(maps.is_open()) << "cannot read " << maps_path;
    std::vector<std::string> drivers;
    std::size_t mappings = 0;
    for (std::string line; std::getline(maps, line);) {
        ++mappings;
        for (const char* library : {"libLLVM", "_dri.so", "libEGL_mesa", "libGLX_mesa"}) {
            if (line.find(library) != std::string::npos) drivers.push_back(line);
        }
    }
    ASSERT_GT(mappings, 0u) << maps_path << " lists nothing";
    EXPECT_TRUE(drivers.empty()) << drivers.front();
}

// jwm reports the maximised state before the maximised frame. Quit keeps the frame the user
// gave the window last, for un-maximising at the next start, and the maximised state, also
// when the window was hidden to the tray (jwm takes the state off a hidden window).
TEST_F(ProgramTest, QuitKeepsTheLastNormalFrameAndTheMaximisedState) {
    struct Case {
        const char* name;
        std::vector<std::string> change;  // an xdotool command; "%w" stands for the window
        WindowGeometry frame;             // the frame it gives the window in one jump
        bool hide_to_tray;
    };
    // First start: 1240 x 820, centred on the work area above jwm's 25-pixel panel.
    const Case cases[] = {
        {"moved", {"windowmove", "%w", "200", "150"}, {200, 150, 1240, 820, false}, false},
        {"resized", {"windowsize", "%w", "1000", "700"}, {180, 77, 1000, 700, false}, false},
        {"moved, then hidden",
         {"windowmove", "%w", "260", "90"},
         {260, 90, 1240, 820, false},
         true},
    };
    write_settings(custom_status_settings(true));
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        std::filesystem::remove(config_folder() / ".window-state.json");
        auto& program = launch();
        const std::string item = tray_item();
        ASSERT_FALSE(item.empty());
        ASSERT_TRUE(window_shows(program));
        const WindowHandle window = shown_windows(program).front().window;
        ASSERT_TRUE(spin_until([&] {
            return frame_of(window) == WindowGeometry{180, 77, 1240, 820, false};
        })) << "the first start is centred";

        std::vector<std::string> argv{"xdotool"};
        for (const auto& argument : test.change) {
            argv.push_back(argument == "%w" ? std::to_string(window) : argument);
        }
        ASSERT_TRUE(m_x.run_client(argv)) << argv.front() << " " << argv.at(1);
        ASSERT_TRUE(spin_until([&] { return frame_of(window) == test.frame; }));
        ASSERT_NO_FATAL_FAILURE(maximize(window));
        ASSERT_TRUE(spin_until([&] { return frame_of(window).width == 1600; }));
        if (test.hide_to_tray) {
            ASSERT_NO_FATAL_FAILURE(request_close(window));
            ASSERT_TRUE(spin_until([&] { return shown_windows(program).empty(); }));
        }

        choose(item, "Quit");
        EXPECT_EQ(program.wait_for_exit(), 0);
        const json expected = {{"x", test.frame.x},
                               {"y", test.frame.y},
                               {"width", test.frame.width},
                               {"height", test.frame.height},
                               {"maximized", true}};
        EXPECT_EQ(window_state_file()["main"], expected);
        start_tray_host();  // a watcher of its own for the next program, whose icon is the only one
    }
}

TEST_F(ProgramTest, MinimizedStartStaysInTheTrayUntilASecondLaunchShowsTheWindow) {
    write_settings(custom_status_settings(true));
    auto& first = launch({"--minimized"});
    const std::string item = tray_item();
    ASSERT_FALSE(item.empty());
    ASSERT_TRUE(discord_got_details("Writing tests"));
    // Looked at once the program's start-up is over and the window manager has dealt with what
    // that start-up asked of it.
    ASSERT_TRUE(answers_from_its_loop(*m_host, first));
    ASSERT_TRUE(window_manager_caught_up());
    EXPECT_TRUE(shown_windows(first).empty());

    auto& second = launch({"--minimized"});
    EXPECT_EQ(second.wait_for_exit(), 0);
    EXPECT_TRUE(window_shows(first)) << "the running instance shows its window";
    EXPECT_TRUE(first.running());
    EXPECT_EQ(m_host->registered_items().size(), 1U) << "the second launch made no tray icon";
}

// A file where the configuration folder should be: the program ran on its defaults, keeping
// nothing and saying nothing at start. The start stops, the error stream names the folder and
// what is in the way, and the file stays as it was.
TEST_F(ProgramTest, AFileWhereTheConfigurationFolderShouldBeStopsTheStartNamingTheFolder) {
    std::filesystem::create_directories(config_folder().parent_path());
    std::ofstream(config_folder()) << "not a folder";
    const std::filesystem::path errors = m_runtime.path() / "errors.txt";
    ChildProcess::Options options;
    options.environment = testing::program_environment(
        m_x.display(), m_bus.address(), m_a11y.address(), m_runtime.path(), m_config.path());
    options.quiet = false;
    // The program's standard error stream, into a file.
    m_programs.emplace_back(std::vector<std::string>{"/bin/sh", "-c", "exec \"$0\" 2>\"$1\"",
                                                     VANTOREL_PROGRAM, errors.string()},
                            options);
    EXPECT_EQ(m_programs.back().wait_for_exit(std::chrono::seconds(60)), 1);

    const std::string text = testing::read_bytes(errors);
    EXPECT_NE(text.find("error while running Vantorel: Vantorel's settings folder " +
                        config_folder().string() +
                        " cannot be made: a file has that name. Move or rename that file"),
              std::string::npos)
        << text;
    std::string kept;
    std::getline(std::ifstream(config_folder()), kept);
    EXPECT_EQ(kept, "not a folder");
}

TEST_F(ProgramTest, TrayClickShowsTheWindowAndClosingHidesItToTheTray) {
    write_settings(custom_status_settings(true));
    auto& program = launch({"--minimized"});
    const std::string item = tray_item();
    ASSERT_FALSE(item.empty());

    GVariant* reply = m_host->call(item, "/StatusNotifierItem", "org.kde.StatusNotifierItem",
                                   "Activate", g_variant_new("(ii)", 0, 0));
    ASSERT_NE(reply, nullptr) << m_host->last_error();
    g_variant_unref(reply);
    ASSERT_TRUE(window_shows(program));

    ASSERT_NO_FATAL_FAILURE(request_close(shown_windows(program).front().window));
    EXPECT_TRUE(spin_until([&] { return shown_windows(program).empty(); }));
    EXPECT_TRUE(program.running()) << "closeToTray keeps the program in the tray";

    choose(item, "Open Vantorel");
    EXPECT_TRUE(window_shows(program));
}

TEST_F(ProgramTest, ClosingTheWindowEndsTheProgramWhenNotClosingToTheTray) {
    write_settings(custom_status_settings(false));
    auto& program = launch();
    ASSERT_FALSE(tray_item().empty());
    ASSERT_TRUE(window_shows(program));

    ASSERT_NO_FATAL_FAILURE(request_close(shown_windows(program).front().window));
    EXPECT_EQ(program.wait_for_exit(), 0);
}

// The League client as it runs on this system: under Wine, whose loader (here a copy of sleep)
// is the process's executable, with the client's Windows path as its first argument and a
// prefix of its own, where the lockfile names the test's HTTPS server.
TEST_F(ProgramTest, ShowsTheLeagueGameAndFollowsTheClientsPhase) {
    CannedServer client("league pw");
    client.set("/lol-gameflow/v1/gameflow-phase", "Lobby");
    client.set("/lol-gameflow/v1/session",
               {{"gameData", {{"queue", {{"description", "Normal"}}}}}});
    client.set("/lol-summoner/v1/current-summoner",
               {{"puuid", "me"}, {"profileIconId", 29}, {"gameName", "Name"}, {"tagLine", "EUW"}});
    client.set(
        "/lol-ranked/v1/current-ranked-stats",
        {{"queueMap",
          {{"RANKED_SOLO_5x5", {{"tier", "GOLD"}, {"division", "II"}, {"leaguePoints", 75}}}}}});
    client.set("/lol-lobby/v2/lobby", {{"members", json::array({1, 2})}});
    client.set("/lol-champ-select/v1/session",
               {{"localPlayerCellId", 0},
                {"myTeam", json::array({{{"cellId", 0}, {"championId", 103}}})}});
    client.set("/lol-game-data/assets/v1/champion-summary.json",
               json::array({{{"id", 103}, {"name", "Ahri"}}}));

    TempDir league;
    const auto prefix = league.path() / "prefix";
    const auto install = prefix / "drive_c" / "Riot Games" / "League of Legends";
    testing::write_bytes(
        install / "lockfile",
        "LeagueClientUx:1:" + std::to_string(client.server().port()) + ":league pw:https\n");
    std::filesystem::create_directories(prefix / "dosdevices");
    std::filesystem::create_directory_symlink("../drive_c", prefix / "dosdevices" / "c:");
    const auto loader = league.path() / "wine64";
    std::filesystem::copy_file("/bin/sleep", loader);
    std::filesystem::permissions(loader, std::filesystem::perms::owner_all);
    ChildProcess::Options options;
    options.program = loader;
    options.environment = {{"WINEPREFIX", prefix.string()}};
    ChildProcess league_client({R"(C:\Riot Games\League of Legends\LeagueClientUx.exe)", "120"},
                               options);

    json settings = custom_status_settings(true);
    settings["mode"] = "follow";
    settings["rules"] = json::array({{{"id", "rule-league"},
                                      {"kind", "league"},
                                      {"on", true},
                                      {"name", "League"},
                                      {"appId", app_id}}});
    write_settings(settings);
    launch({"--minimized"});

    const auto activity_with = [&](const std::string& details) -> json {
        return testing::wait_for_activity_with_details(m_discord, details).value_or(json());
    };
    const json lobby = activity_with("In a lobby \u00b7 Normal");
    ASSERT_TRUE(lobby.is_object()) << "no League activity reached Discord";
    EXPECT_EQ(lobby.value("state", ""), "Gold II \u00b7 75 LP");
    EXPECT_EQ(lobby["party"]["size"], json::array({2, 5}));
    EXPECT_EQ(lobby["assets"]["small_text"], "Gold II \u00b7 75 LP");

    client.set("/lol-gameflow/v1/gameflow-phase", "ChampSelect");
    const json select = activity_with("Picking Ahri");
    ASSERT_TRUE(select.is_object()) << "the phase change did not reach Discord";
    EXPECT_EQ(select.value("state", ""), "Normal");
    EXPECT_EQ(select["assets"]["large_text"], "Ahri");
    EXPECT_FALSE(select.contains("party"));
}

// A desktop without a tray: no StatusNotifierWatcher on the bus and no XEmbed tray on the
// screen (jwm without its panel).
class NoTrayProgramTest : public ProgramTest {
  protected:
    NoTrayProgramTest() : ProgramTest(false) {}
};

// A window hidden with no tray icon to bring it back would leave a program nothing on screen
// can reach or end: closing ends it, until a tray comes.
TEST_F(NoTrayProgramTest, ClosingTheWindowEndsTheProgramUntilATrayAppears) {
    write_settings(custom_status_settings(true));
    auto& first = launch();
    ASSERT_TRUE(window_shows(first));
    ASSERT_TRUE(discord_got_details("Writing tests")) << "presence works without a tray";
    ASSERT_NO_FATAL_FAILURE(request_close(shown_windows(first).front().window));
    EXPECT_EQ(first.wait_for_exit(), 0);

    auto& second = launch();
    ASSERT_TRUE(window_shows(second));
    start_tray_host();
    const std::string item = tray_item();
    ASSERT_FALSE(item.empty()) << "the icon goes to a watcher that starts late";
    // A round trip to the program: it has had the watcher's answer by the time this returns.
    m_host->tooltip_title(item);
    ASSERT_NO_FATAL_FAILURE(request_close(shown_windows(second).front().window));
    EXPECT_TRUE(spin_until([&] { return shown_windows(second).empty(); }));
    // Its loop goes on after the close: it answers on it.
    EXPECT_TRUE(answers_from_its_loop(*m_host, second))
        << "with a tray icon, closing hides the window to it";
    EXPECT_TRUE(second.running()) << "with a tray icon, closing hides the window to it";
}

TEST_F(NoTrayProgramTest, MinimizedStartRunsInTheBackgroundUntilASecondLaunchShowsTheWindow) {
    write_settings(custom_status_settings(true));
    auto& first = launch({"--minimized"});
    ASSERT_TRUE(discord_got_details("Writing tests"));
    // Looked at once the program's start-up is over and the window manager has dealt with what
    // that start-up asked of it. Its icon's object is on the bus, with no watcher to take it.
    StatusNotifierHost caller(m_bus.address(), false);
    ASSERT_TRUE(answers_from_its_loop(caller, first));
    ASSERT_TRUE(window_manager_caught_up());
    EXPECT_TRUE(shown_windows(first).empty());
    EXPECT_TRUE(first.running());

    auto& second = launch();
    EXPECT_EQ(second.wait_for_exit(), 0);
    ASSERT_TRUE(window_shows(first)) << "the running instance shows its window";
    ASSERT_NO_FATAL_FAILURE(request_close(shown_windows(first).front().window));
    EXPECT_EQ(first.wait_for_exit(), 0);
}

}  // namespace
}  // namespace vantorel
