// The built page in its real WebKitGTK window with the real back end: the program's commands,
// settings store and engine over a temporary configuration folder, a fake Discord (its IPC
// socket in a private runtime folder, its web API on a local HTTP server). The test works the
// page as a person would, through its own controls, and checks what reached Discord and disk.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app_context.hpp"
#include "app/application.hpp"
#include "app/embedded_files.hpp"
#include "app/platform.hpp"
#include "fakes/accessibility_bus.hpp"
#include "fakes/discord_waits.hpp"
#include "fakes/fake_discord_server.hpp"
#include "fakes/file_bytes.hpp"
#include "fakes/gui_session.hpp"
#include "fakes/http_server.hpp"
#include "fakes/minisign_signer.hpp"
#include "fakes/temp_dir.hpp"
#include "fakes/test_platform.hpp"
#include "fakes/unwritable_folder.hpp"
#include "fakes/web_view_driver.hpp"
#include "platform/linux/program_file_linux.hpp"

namespace vantorel {
namespace {

using nlohmann::json;
using testing::evaluate;
using testing::FakeDiscordServer;
using testing::FakeHttpServer;
using testing::GuiSession;
using testing::spin_until;
using testing::TempDir;

constexpr const char* app_id = "123456789012345678";

// The page's controls, found the way a person finds them: by their visible text or label.
constexpr const char* page_helpers = R"js(
window.__drive = {
  byText(selector, text) {
    return [...document.querySelectorAll(selector)].find((e) => e.textContent.trim() === text) || null;
  },
  click(selector, text) {
    const element = text === undefined ? document.querySelector(selector) : this.byText(selector, text);
    if (!element) return false;
    element.click();
    return true;
  },
  type(selector, value) {
    const input = document.querySelector(selector);
    if (!input) return false;
    input.focus();
    input.value = value;
    input.dispatchEvent(new Event("input", { bubbles: true }));
    return true;
  },
  fieldInput(label) {
    const field = [...document.querySelectorAll(".field")].find(
      (f) => f.querySelector(".field-label") && f.querySelector(".field-label").textContent === label);
    return field ? field.querySelector("input") : null;
  },
};
)js";

// How a test starts the program's page.
struct Start {
    // Changes the configuration first.
    std::function<void(AppContext&)> configure;
    // Also trusted for the update feed.
    std::filesystem::path update_ca_file;
    bool hidden = false;
    // The engine thread outlives the application (it is never joined), so only one test of a
    // process may start it.
    bool engine = true;
};

class PageTest : public ::testing::Test {
  protected:
    PageTest() : m_discord(m_runtime.path() / "discord-ipc-0") {
        std::filesystem::permissions(m_runtime.path(), std::filesystem::perms::owner_all);
    }

    // An Application whose engine runs is never destroyed: the engine thread uses it and the
    // platform it borrows until the process ends. As the program does, the test leaves them
    // for the process to end around, with the window hidden so the next test's is the one on
    // screen.
    ~PageTest() override {
        if (!m_app) return;
        if (WebWindow* window = m_app->main_window()) window->hide();
        static_cast<void>(m_app.release());
        static_cast<void>(m_desktop.release());
        static_cast<void>(m_platform.release());
    }

    void SetUp() override {
        if (embedded_page_files().size() == 1) GTEST_SKIP() << "the page is not built in";
        m_api.routes().Get(R"(/api/v10/applications/(\d+)/rpc)",
                           [](const httplib::Request& request, httplib::Response& response) {
                               response.set_content(
                                   json{{"id", request.matches[1].str()}, {"name", "Page Tests"}}
                                       .dump(),
                                   "application/json");
                           });
        m_api.start();

        testing::start_web_accessibility_bus();
        auto platform = testing::make_test_platform(m_home.path(), m_runtime.path());
        ASSERT_TRUE(platform) << platform.error().message;
        m_platform = std::make_unique<Platform>(std::move(*platform));
        auto desktop = Desktop::open();
        ASSERT_TRUE(desktop) << desktop.error().message;
        m_desktop = std::move(*desktop);
    }

    std::filesystem::path config_folder() const { return testing::config_folder_of(m_home.path()); }

    json stored_settings() const {
        std::ifstream in(config_folder() / "settings.json");
        return json::parse(in, nullptr, false);
    }

    // Starts the engine, opens the main window on the built page, with the test's helpers and
    // error recording in it, and shows it; each of these as `how` says.
    WebKitWebView* start(Start how = Start()) {
        AppContext context = app_context(embedded_page_files());
        if (how.configure) how.configure(context);
        ApplicationOptions options{{"vantorel"}, m_api.base_url()};
        options.update_ca_file = std::move(how.update_ca_file);
        options.catalog_api = m_catalog.base_url();
        m_app = std::make_unique<Application>(std::move(context), *m_platform, std::move(options));
        if (how.engine) {
            EXPECT_TRUE(m_app->start_engine());
        }
        auto opened = m_app->open_main_window(*m_desktop);
        EXPECT_TRUE(opened) << opened.error().message;
        if (!opened) return nullptr;
        WebKitWebView* view = testing::web_view_of(*m_app->main_window());
        testing::record_resources(view, m_loaded);
        testing::add_start_script(view, std::string(testing::record_page_errors) + page_helpers);
        if (!how.hidden) m_app->show_main_window();
        return view;
    }

    // Runs a statement of the page's helpers until it reports success.
    bool act(WebKitWebView* view, const std::string& statement) {
        return spin_until([&] { return evaluate(view, statement) == json(true); });
    }

    bool shows(WebKitWebView* view, const std::string& condition) {
        return spin_until([&] { return evaluate(view, "!!(" + condition + ")") == json(true); });
    }

    static std::string quoted(const std::string& text) { return json(text).dump(); }

    TempDir m_home;
    TempDir m_runtime;
    FakeDiscordServer m_discord;
    FakeHttpServer m_api;
    // The movie catalogue; a test that needs it adds its routes and starts it.
    FakeHttpServer m_catalog;
    std::unique_ptr<Platform> m_platform;
    std::unique_ptr<Desktop> m_desktop;
    std::unique_ptr<Application> m_app;
    std::vector<std::string> m_loaded;
};

TEST_F(PageTest, APersonSetsUpAnAppEditsAStatusAndShowsItOnDiscord) {
    std::filesystem::create_directories(config_folder());
    std::ofstream(config_folder() / "settings.json") << json{
        {"mode", "off"},
        {"statuses", json::array({{{"id", "mine-e2e"},
                                   {"name", "Testing"},
                                   {"kind", "playing"},
                                   {"details", "Before"},
                                   {"timer", true}}})},
        {"readyVersion", 3},
    }.dump(2);

    WebKitWebView* view = start();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(shows(view, R"(document.querySelector('[data-page="home"] h1'))"));
    EXPECT_EQ(evaluate(view, "document.querySelector('.pill-text').textContent"),
              "Set up your Discord app");

    // Settings: add the Discord app; its name comes from Discord's web API.
    ASSERT_TRUE(act(view, "window.__drive.click('.pill')"));
    ASSERT_TRUE(shows(view, R"(document.querySelector('[data-page="settings"]'))"));
    ASSERT_TRUE(act(view, "window.__drive.type('.app-add input', " + quoted(app_id) + ")"));
    ASSERT_TRUE(shows(view, "window.__drive.byText('.app-name-hint', 'Shows as “Page Tests”')"));
    ASSERT_TRUE(act(view, "window.__drive.click('.app-add button', 'Add')"));
    ASSERT_TRUE(spin_until([&] { return stored_settings().value("defaultApp", "") == app_id; }));
    EXPECT_EQ(stored_settings()["apps"],
              json::parse(R"([{"id": "123456789012345678", "name": "Page Tests"}])"));

    // My statuses: change the first line; the editor saves it shortly after the typing.
    ASSERT_TRUE(act(view, "window.__drive.click('.nav', 'My statuses')"));
    ASSERT_TRUE(act(view, "window.__drive.type('.status-editor .field:nth-child(4) input', 'Written in the page')"));
    ASSERT_TRUE(shows(view, "window.__drive.fieldInput('First line').value === 'Written in the page'"));
    ASSERT_TRUE(spin_until([&] {
        return stored_settings()["statuses"][0].value("details", "") == "Written in the page";
    }));

    // Home: one click on its tile shows it, and Discord gets it under the new app.
    ASSERT_TRUE(act(view, "window.__drive.click('.nav', 'Home')"));
    ASSERT_TRUE(act(view, "window.__drive.click('.tile')"));
    ASSERT_TRUE(spin_until([&] {
        return m_discord.activity_with_details("Written in the page").has_value();
    })) << "Discord never got the status";
    EXPECT_EQ(m_discord.handshake_client_ids().back(), app_id);
    const json stored = stored_settings();
    EXPECT_EQ(stored["mode"], "custom");
    EXPECT_EQ(stored["status"], "mine-e2e");
    EXPECT_TRUE(shows(view, "document.querySelector('.pill-text').textContent === 'Showing on Discord'"));
    EXPECT_TRUE(shows(view, "window.__drive.byText('.home-columns .dc-details', 'Written in the page')"));

    // Start at login writes the autostart entry that starts this program hidden.
    ASSERT_TRUE(act(view, "window.__drive.click('.nav', 'Settings')"));
    ASSERT_TRUE(shows(view, R"(document.querySelector('[role="switch"][aria-label="Start at login"][aria-checked="false"]'))"));
    ASSERT_TRUE(act(view, R"(window.__drive.click('[role="switch"][aria-label="Start at login"]'))"));
    ASSERT_TRUE(shows(view, R"(document.querySelector('[role="switch"][aria-label="Start at login"][aria-checked="true"]'))"));
    std::ifstream entry(m_home.path() / "config" / "autostart" / "com.vantorel.app.desktop");
    std::string exec_line;
    for (std::string line; std::getline(entry, line);) {
        if (line.rfind("Exec=", 0) == 0) exec_line = line;
    }
    EXPECT_EQ(exec_line.substr(exec_line.size() - std::string(" --minimized").size()), " --minimized")
        << exec_line;
    EXPECT_TRUE(shows(view, "window.__drive.byText('.about p', 'Version 0.1.5')"));

    // Nothing went wrong in the page, and it loaded nothing from outside its own scheme.
    EXPECT_EQ(evaluate(view, "window.__pageErrors"), json::array());
    EXPECT_GE(m_loaded.size(), 4U) << "the document, its script, its style sheet, its icon";
    for (const auto& address : m_loaded) {
        // data: addresses carry their bytes in themselves (the web view's own search-field
        // icon is one); everything fetched comes from the page's own scheme.
        if (address.rfind("data:", 0) == 0) continue;
        EXPECT_EQ(address.rfind("vantorel://app/", 0), 0U) << address;
    }
}

// The follow list in the real window, reordered by a real mouse drag: both rules follow this
// test's own process, so whichever is first decides what Discord shows.
TEST_F(PageTest, APersonDragsARuleUpAndDiscordFollowsTheNewOrder) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").filename().string();
    const auto program_rule = [&](const std::string& id, const std::string& name) {
        return json{{"id", id}, {"kind", "app"}, {"on", true}, {"name", name}, {"exes", {self}}};
    };
    std::filesystem::create_directories(config_folder());
    std::ofstream(config_folder() / "settings.json") << json{
        {"mode", "follow"},
        {"apps", json::array({{{"id", app_id}, {"name", "Page Tests"}}})},
        {"defaultApp", app_id},
        {"rules", json::array({program_rule("rule-first", "First rule"),
                               program_rule("rule-second", "Second rule")})},
        {"readyVersion", 3},
    }.dump(2);

    const auto discord_shows = [&](const std::string& details) {
        return spin_until([&] {
            const auto activities = m_discord.activities();
            return !activities.empty() && activities.back().is_object() &&
                   activities.back().value("details", "") == details;
        });
    };

    WebKitWebView* view = start();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(discord_shows("Using First rule"));
    ASSERT_TRUE(act(view, "window.__drive.click('.nav', 'Follow list')"));
    ASSERT_TRUE(shows(view, R"(document.querySelector('.rule-row.live[data-rule="rule-first"]'))"));

    // Where the rows' heads are on the screen: the view's origin plus their place in the page.
    const json boxes = evaluate(
        view, R"(Object.fromEntries([...document.querySelectorAll('.rule-row')].map((row) => {
  const box = row.querySelector('.rule-open').getBoundingClientRect();
  return [row.dataset.rule, [Math.round(box.left + box.width / 2), Math.round(box.top + box.height / 2)]];
})))");
    ASSERT_TRUE(boxes.contains("rule-first") && boxes.contains("rule-second")) << boxes.dump();
    gint origin_x = 0;
    gint origin_y = 0;
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(view)), &origin_x, &origin_y);
    const int x = origin_x + boxes["rule-second"][0].get<int>();
    const int from_y = origin_y + boxes["rule-second"][1].get<int>();
    const int to_y = origin_y + boxes["rule-first"][1].get<int>();

    auto& session = GuiSession::get().x();
    const auto run = [&](const std::vector<std::string>& argv) {
        return session.run_client(argv, [](auto ended) { return spin_until(ended); });
    };
    ASSERT_TRUE(
        run({"xdotool", "mousemove", std::to_string(x), std::to_string(from_y), "mousedown", "1"}));
    testing::spin_for(std::chrono::milliseconds(150));
    constexpr int steps = 8;
    for (int step = 1; step <= steps; ++step) {
        ASSERT_TRUE(run({"xdotool", "mousemove", std::to_string(x),
                         std::to_string(from_y + (to_y - from_y) * step / steps)}));
        testing::spin_for(std::chrono::milliseconds(60));
    }
    ASSERT_TRUE(run({"xdotool", "mouseup", "1"}));

    ASSERT_TRUE(spin_until([&] {
        const json rules = stored_settings().value("rules", json::array());
        return rules.size() == 2 && rules[0].value("id", "") == "rule-second";
    })) << stored_settings().dump(2);
    EXPECT_EQ(stored_settings()["rules"][1]["id"], "rule-first");
    EXPECT_TRUE(discord_shows("Using Second rule"));
    EXPECT_TRUE(
        shows(view, R"(document.querySelector('.rule-row.live[data-rule="rule-second"]'))"));
    // The drop is no click: no editor opened.
    EXPECT_EQ(evaluate(view, "document.querySelectorAll('.rule-editor').length"), 0);
    EXPECT_EQ(evaluate(view, "window.__pageErrors"), json::array());
}

TEST_F(PageTest, APersonStartsAnEpisodeFromItsDetailsAndDiscordShowsItWatching) {
    // The catalogue knows one show, as a series; its details list three episodes of season 1
    // after an extra that belongs to no season.
    m_catalog.routes().Get("/catalog/movie/top/search=frieren.json",
                           [](const httplib::Request&, httplib::Response& response) {
                               response.set_content(R"({"metas": []})", "application/json");
                           });
    m_catalog.routes().Get(
        "/catalog/series/top/search=frieren.json",
        [](const httplib::Request&, httplib::Response& response) {
            response.set_content(
                R"({"metas": [{"id": "tt22248376", "type": "series", "name": "Frieren",
                               "releaseInfo": "2023-"}]})",
                "application/json");
        });
    m_catalog.routes().Get(
        "/meta/series/tt22248376.json", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(R"({"meta": {
                "id": "tt22248376", "type": "series", "name": "Frieren: Beyond Journey's End",
                "releaseInfo": "2023-2024", "runtime": "24 min",
                "videos": [
                  {"season": 0, "episode": 1, "name": "Extra"},
                  {"season": 1, "episode": 2, "name": "It Didn't Have to Be Magic"},
                  {"season": 1, "episode": 1, "name": "The Journey's End"},
                  {"season": 1, "episode": 3, "name": "Killing Magic"}]}})",
                                 "application/json");
        });
    m_catalog.start();

    std::filesystem::create_directories(config_folder());
    std::ofstream(config_folder() / "settings.json") << json{
        {"mode", "follow"},
        {"defaultApp", app_id},
        {"apps", json::array({{{"id", app_id}, {"name", "Page Tests"}}})},
        {"rules", json::array({{{"id", "rule-movie"},
                                {"kind", "movie"},
                                {"on", true},
                                {"name", "Movies"}}})},
        {"readyVersion", 3},
    }.dump(2);

    WebKitWebView* view = start();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(shows(view, R"(document.querySelector('[data-page="home"] h1'))"));
    ASSERT_TRUE(act(view, "window.__drive.click('.nav', 'Movies & shows')"));
    ASSERT_TRUE(
        shows(view, R"(document.querySelector('[data-page="movies"] .movie-search input'))"));

    // Search, open the show's details, and start its second episode.
    ASSERT_TRUE(act(view, "window.__drive.type('.movie-search input', 'frieren')"));
    ASSERT_TRUE(act(view, R"((() => {
        const name = window.__drive.byText('.poster-name', 'Frieren');
        if (!name) return false;
        name.closest('button').click();
        return true;
    })())"));
    ASSERT_TRUE(shows(
        view, R"(window.__drive.byText('[role="dialog"] h2', "Frieren: Beyond Journey's End"))"));
    EXPECT_EQ(evaluate(view, "window.__drive.fieldInput('Episode length').value"), "24:00");
    ASSERT_TRUE(act(view, R"((() => {
        const name = window.__drive.byText('.episode-name', "It Didn't Have to Be Magic");
        if (!name) return false;
        name.closest('button').click();
        return true;
    })())"));
    ASSERT_TRUE(shows(view, "!document.querySelector('[role=\"dialog\"]')"));

    // Discord shows it as watching, with a bar as long as the episode.
    const json activity =
        testing::wait_for_activity_with_details(m_discord, "Frieren: Beyond Journey's End")
            .value_or(json());
    ASSERT_TRUE(activity.is_object()) << "Discord never got the episode";
    EXPECT_EQ(activity["type"], 3);
    EXPECT_EQ(activity["state"], "S1 E2 \u00b7 It Didn't Have to Be Magic");
    ASSERT_TRUE(activity["timestamps"].is_object()) << activity;
    EXPECT_EQ(activity["timestamps"]["end"].get<std::int64_t>() -
                  activity["timestamps"]["start"].get<std::int64_t>(),
              1440);
    EXPECT_EQ(m_discord.handshake_client_ids().back(), app_id);

    // Stored: the episode with the one after it queued, and the show first in the recent list.
    const json stored = stored_settings();
    EXPECT_EQ(stored["movie"]["imdb"], "tt22248376");
    EXPECT_EQ(stored["movie"]["year"], "2023");
    EXPECT_EQ(stored["movie"]["next"],
              json::parse(R"([{"season": 1, "episode": 3, "name": "Killing Magic"}])"));
    EXPECT_EQ(stored["movie"]["autoplay"], true);
    ASSERT_EQ(stored["recent"].size(), 1U);
    EXPECT_EQ(stored["recent"][0]["id"], "tt22248376");
    EXPECT_TRUE(shows(view, "window.__drive.byText('.now-watching .now-line', "
                            "\"S1 E2 \u00b7 It Didn't Have to Be Magic\")"));

    // Nothing went wrong in the page, and it loaded nothing from outside its own scheme.
    EXPECT_EQ(evaluate(view, "window.__pageErrors"), json::array());
    for (const auto& address : m_loaded) {
        if (address.rfind("data:", 0) == 0) continue;
        EXPECT_EQ(address.rfind("vantorel://app/", 0), 0U) << address;
    }
}

// Shift+Tab typed into the real window from the title dialog's first control, Close, goes round
// to its last one, and Tab back, however often: X11 sends it as ISO_Left_Tab, which WebKitGTK
// hands the page with no key name, and the dialog must know it by its code; else the focus
// goes out into the inert page behind, to nothing. The details come from a local catalogue.
TEST_F(PageTest, ShiftTabInTheTitleDialogGoesRoundToItsLastControl) {
    m_catalog.routes().Get("/meta/movie/tt0111161.json",
                           [](const httplib::Request&, httplib::Response& response) {
                               response.set_content(R"({"meta": {"id": "tt0111161", "type": "movie",
                "name": "The Long Wait", "releaseInfo": "1994", "runtime": "142 min"}})",
                                                    "application/json");
                           });
    m_catalog.start();
    std::filesystem::create_directories(config_folder());
    std::ofstream(config_folder() / "settings.json") << json{
        {"mode", "off"},
        {"recent", json::array({{{"id", "tt0111161"},
                                 {"kind", "movie"},
                                 {"title", "The Long Wait"},
                                 {"poster", ""},
                                 {"year", "1994"}}})},
        {"readyVersion", 3},
    }.dump(2);

    Start how;
    how.engine = false;
    WebKitWebView* view = start(how);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(shows(view, R"(document.querySelector('[data-page="home"] h1'))"));
    ASSERT_TRUE(act(view, "window.__drive.click('.nav', 'Movies & shows')"));
    ASSERT_TRUE(act(view, R"((() => {
        const name = window.__drive.byText('.poster-name', 'The Long Wait');
        if (!name) return false;
        name.closest('button').click();
        return true;
    })())"));
    ASSERT_TRUE(shows(view, R"(document.querySelector('[role="dialog"] .start-button'))"));
    // The last key the page got, for a failure's message.
    ASSERT_TRUE(act(view, R"((() => {
        document.addEventListener('keydown', (event) => {
            window.__lastKey = `key "${event.key}", code "${event.code}"`;
        }, true);
        return true;
    })())"));
    ASSERT_TRUE(act(view, R"((() => {
        const close = document.querySelector('[role="dialog"] .dialog-close');
        close.focus();
        return document.activeElement === close;
    })())"));

    auto& session = GuiSession::get().x();
    const auto run = [&](const std::vector<std::string>& argv) {
        return session.run_client(argv, [](auto ended) { return spin_until(ended); });
    };
    ASSERT_TRUE(run(
        {"xdotool", "search", "--onlyvisible", "--name", "^Vantorel$", "windowfocus", "--sync"}));
    // What has the focus: the dialog's close or start button, or whatever else.
    const std::string focused = R"((() => {
        const at = document.activeElement;
        if (at && at.matches('[role="dialog"] .dialog-close')) return 'close';
        if (at && at.matches('[role="dialog"] .start-button')) return 'start';
        return at && at !== document.body ? at.outerHTML.slice(0, 80) : 'nothing';
    })())";
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(run({"xdotool", "key", "shift+Tab"}));
        EXPECT_TRUE(spin_until([&] { return evaluate(view, focused) == "start"; }))
            << "Shift+Tab from Close went to " << evaluate(view, focused) << " ("
            << evaluate(view, "window.__lastKey") << ")";
        ASSERT_TRUE(run({"xdotool", "key", "Tab"}));
        EXPECT_TRUE(spin_until([&] { return evaluate(view, focused) == "close"; }))
            << "Tab from the start button went to " << evaluate(view, focused);
    }
    EXPECT_EQ(evaluate(view, "window.__pageErrors"), json::array());
}

// The page's own update schedule in the real window, against a local HTTPS feed that offers
// 0.2.0 signed with a key pair made by Debian's minisign. The program's file is a stand-in in
// a temporary folder, so an install replaces that file and not the test's own.
class PageUpdateTest : public PageTest {
  protected:
    PageUpdateTest() : m_server(FakeHttpServer::Scheme::https), m_artifact(512 * 1024, 'u') {
        m_server.routes().Get("/vantorel/updates/latest.json",
                              [this](const httplib::Request&, httplib::Response& response) {
                                  std::int64_t none = 0;
                                  m_feed_asked_at.compare_exchange_strong(
                                      none, std::chrono::steady_clock::now()
                                                .time_since_epoch()
                                                .count());
                                  if (m_feed_status != 200) {
                                      response.status = m_feed_status;
                                      return;
                                  }
                                  response.set_content(m_feed, "application/json");
                              });
        m_server.routes().Get("/vantorel-0.2.0",
                              [this](const httplib::Request&, httplib::Response& response) {
                                  ++m_downloads;
                                  response.set_content(m_artifact, "application/octet-stream");
                              });
        m_server.start();
        m_signature = testing::encode_base64(m_signer.sign(m_artifact));
        m_feed = json{{"version", "0.2.0"},
                      {"notes", "Better"},
                      {"pub_date", "2024-05-01T12:00:00Z"},
                      {"platforms",
                       {{"linux-x86_64",
                         {{"url", m_server.url("/vantorel-0.2.0")}, {"signature", m_signature}}}}}}
                     .dump();
    }

    void SetUp() override {
        PageTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        m_program = m_home.path() / "vantorel";
        std::ofstream(m_program) << "the installed program";
        m_platform->program_file = std::make_unique<LinuxProgramFile>(m_program);
    }

    WebKitWebView* start_with_feed(bool hidden = false) {
        m_started_at = std::chrono::steady_clock::now();
        Start how;
        how.configure = [this](AppContext& context) {
            context.updater.endpoint = m_server.url("/vantorel/updates/latest.json");
            context.updater.pubkey = m_signer.public_key_base64();
        };
        how.update_ca_file = m_server.ca_file();
        how.hidden = hidden;
        how.engine = false;
        return start(std::move(how));
    }

    std::string program_bytes() const { return testing::read_bytes(m_program); }

    testing::MinisignSigner m_signer;
    FakeHttpServer m_server;
    const std::string m_artifact;
    std::string m_signature;  // the feed's, Base64
    std::atomic<int> m_downloads = 0;
    std::string m_feed;
    std::atomic<int> m_feed_status = 200;
    std::chrono::steady_clock::time_point m_started_at;
    // When the feed was first asked, as a count of the steady clock; 0 before.
    std::atomic<std::int64_t> m_feed_asked_at = 0;
    std::filesystem::path m_program;
};

TEST_F(PageUpdateTest, CheckNowReportsTheFeedsErrorThenDownloadsTheOfferAndThePillInstallsIt) {
    m_feed_status = 404;
    WebKitWebView* view = start_with_feed();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(act(view, "window.__drive.click('.nav', 'Settings')"));
    ASSERT_TRUE(shows(view, "window.__drive.byText('.updates-row .hint', "
                            "'Updates download and install by themselves.')"));
    // Every text the row shows from here on, in order.
    ASSERT_EQ(evaluate(view, R"js((() => {
      window.__hints = [];
      const row = document.querySelector(".updates-row");
      const note = () => {
        const text = row.querySelector(".hint").textContent;
        if (window.__hints[window.__hints.length - 1] !== text) window.__hints.push(text);
      };
      new MutationObserver(note).observe(row,
                                         { subtree: true, childList: true, characterData: true });
      return true;
    })())js"),
              json(true));

    ASSERT_TRUE(act(view, "window.__drive.click('.updates-row button', 'Check now')"));
    ASSERT_TRUE(shows(view, "window.__drive.byText('.updates-row .hint.error', "
                            "\"Couldn't check: The update feed answered with status 404\")"));
    EXPECT_EQ(program_bytes(), "the installed program");

    m_feed_status = 200;
    ASSERT_TRUE(act(view, "window.__drive.click('.updates-row button', 'Check now')"));
    ASSERT_TRUE(shows(view, "window.__drive.byText('.update-pill', 'Restart to update')"));
    EXPECT_EQ(evaluate(view, "document.querySelector('.update-pill').title"),
              "Version 0.2.0 is downloaded");
    EXPECT_EQ(evaluate(view, "document.querySelector('.updates-row .hint').textContent"),
              "0.2.0 is ready");
    EXPECT_EQ(program_bytes(), "the installed program")
        << "nothing is installed while the window shows";
    EXPECT_FALSE(m_app->restart_requested());

    // After the last check started, the download's progress climbed from 0 to 100 %.
    const json hints = evaluate(view, "window.__hints");
    ASSERT_TRUE(hints.is_array()) << hints;
    std::vector<std::string> downloading;
    for (const auto& hint : hints) {
        const std::string text = hint.is_string() ? hint.get<std::string>() : hint.dump();
        if (text == "Checking for updates…") {
            downloading.clear();
        } else if (text.rfind("Downloading 0.2.0… ", 0) == 0) {
            downloading.push_back(text);
        }
    }
    ASSERT_GE(downloading.size(), 2U) << hints;
    EXPECT_EQ(downloading.front(), "Downloading 0.2.0… 0%") << hints;
    EXPECT_EQ(downloading.back(), "Downloading 0.2.0… 100%") << hints;
    EXPECT_EQ(hints.back(), "0.2.0 is ready") << hints;
    int last = -1;
    for (const auto& text : downloading) {
        const int percent = std::stoi(text.substr(text.rfind(' ') + 1));
        EXPECT_GT(percent, last) << hints;
        last = percent;
    }

    ASSERT_TRUE(act(view, "window.__drive.click('.update-pill')"));
    ASSERT_TRUE(spin_until([&] { return m_app->restart_requested(); }));
    EXPECT_EQ(program_bytes(), m_artifact);
    EXPECT_EQ(evaluate(view, "window.__pageErrors"), json::array());
}

TEST_F(PageUpdateTest, StartedHiddenThePageInstallsTheOfferOnItsFirstCheckAndRestarts) {
    WebKitWebView* view = start_with_feed(true);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(spin_until([&] { return m_app->restart_requested(); }, std::chrono::seconds(60)));
    EXPECT_EQ(program_bytes(), m_artifact);
    EXPECT_FALSE(m_app->main_window()->is_visible()) << "no window appeared";
    const std::chrono::steady_clock::time_point asked{
        std::chrono::steady_clock::duration(m_feed_asked_at.load())};
    EXPECT_GE(asked - m_started_at, std::chrono::seconds(14))
        << "the first check waits 15 s after the page starts";
    EXPECT_EQ(evaluate(view, "window.__pageErrors"), json::array());
}

// The Updates row tells why an offer is not downloaded, in red: an install of it did not take
// (the run after it was still this version), or the program's folder takes no new file.
TEST_F(PageUpdateTest, TheUpdatesRowSaysAnUpdateDidNotTakeAndNothingIsDownloaded) {
    // The run before installed 0.2.0, and this run is 0.1.5 all the same.
    std::filesystem::create_directories(config_folder());
    std::ofstream(config_folder() / "update.json")
        << json{{"version", "0.2.0"}, {"signature", m_signature}, {"from", "0.1.5"}}.dump();
    WebKitWebView* view = start_with_feed();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(act(view, "window.__drive.click('.nav', 'Settings')"));
    ASSERT_TRUE(act(view, "window.__drive.click('.updates-row button', 'Check now')"));
    ASSERT_TRUE(shows(view,
                      "window.__drive.byText('.updates-row .hint.error', "
                      "\"Couldn't install: the update did not take (still 0.1.5)\")"));
    EXPECT_EQ(evaluate(view, "document.querySelector('.update-pill')"), json(nullptr));
    EXPECT_EQ(evaluate(view, "document.querySelector('.updates-row button').disabled"),
              json(false));
    EXPECT_EQ(m_downloads.load(), 0);
    EXPECT_EQ(program_bytes(), "the installed program");
    EXPECT_EQ(evaluate(view, "window.__pageErrors"), json::array());
}

TEST_F(PageUpdateTest, TheUpdatesRowSaysTheProgramsFolderIsNotWritableAndNothingIsDownloaded) {
    TempDir folder;
    const auto program = folder.path() / "vantorel";
    std::ofstream(program) << "the installed program";
    m_platform->program_file = std::make_unique<LinuxProgramFile>(program);
    testing::UnwritableFolder locked(folder.path());
    if (!locked.made()) GTEST_SKIP() << "this machine can make no folder unwritable";
    WebKitWebView* view = start_with_feed();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(act(view, "window.__drive.click('.nav', 'Settings')"));
    ASSERT_TRUE(act(view, "window.__drive.click('.updates-row button', 'Check now')"));
    ASSERT_TRUE(shows(view,
                      "window.__drive.byText('.updates-row .hint.error', "
                      "\"Couldn't install 0.2.0: the folder " +
                          folder.path().string() + " is not writable\")"));
    EXPECT_EQ(evaluate(view, "document.querySelector('.update-pill')"), json(nullptr));
    EXPECT_EQ(m_downloads.load(), 0);
    EXPECT_EQ(testing::read_bytes(program), "the installed program");
    EXPECT_EQ(evaluate(view, "window.__pageErrors"), json::array());
}

}  // namespace
}  // namespace vantorel
