// The built page in its real WebKitGTK window with the real back end: the program's commands,
// settings store and engine over a temporary configuration folder, a fake Discord (its IPC
// socket in a private runtime folder, its web API on a local HTTP server). The test works the
// page as a person would, through its own controls, and checks what reached Discord and disk.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <fstream>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "app/app_context.hpp"
#include "app/application.hpp"
#include "app/embedded_files.hpp"
#include "app/platform.hpp"
#include "fakes/fake_discord_server.hpp"
#include "fakes/gui_session.hpp"
#include "fakes/http_server.hpp"
#include "fakes/temp_dir.hpp"
#include "fakes/web_view_driver.hpp"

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

class PageTest : public ::testing::Test {
  protected:
    PageTest() : m_discord(m_runtime.path() / "discord-ipc-0") {
        std::filesystem::permissions(m_runtime.path(), std::filesystem::perms::owner_all);
    }

    // A started engine thread is never joined: it runs until the process ends, so the
    // application and the platform and desktop lent to it are never destroyed (the next test
    // of this process makes its own). Its window goes out of the way.
    ~PageTest() override {
        if (!m_app) return;
        if (WebWindow* window = m_app->main_window()) window->hide();
        static_cast<void>(m_app.release());
        static_cast<void>(m_platform.release());
        static_cast<void>(m_desktop.release());
        static_cast<void>(m_loaded.release());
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

        GuiSession& session = GuiSession::get();
        std::map<std::string, std::string> variables{
            {"XDG_CONFIG_HOME", (m_home.path() / "config").string()},
            {"HOME", m_home.path().string()},
            {"XDG_RUNTIME_DIR", m_runtime.path().string()},
            {"DISPLAY", session.x().display()},
        };
        auto platform = make_platform(PlatformOptions{
            [variables](std::string_view name) -> std::optional<std::string> {
                auto found = variables.find(std::string(name));
                if (found == variables.end()) return std::nullopt;
                return found->second;
            },
            product_name,
            product_identifier,
            {minimized_argument},
        });
        ASSERT_TRUE(platform) << platform.error().message;
        m_platform = std::make_unique<Platform>(std::move(*platform));
        auto desktop = Desktop::open();
        ASSERT_TRUE(desktop) << desktop.error().message;
        m_desktop = std::move(*desktop);
    }

    std::filesystem::path config_folder() const {
        return m_home.path() / "config" / "com.vantorel.app";
    }

    json stored_settings() const {
        std::ifstream in(config_folder() / "settings.json");
        return json::parse(in, nullptr, false);
    }

    // Starts the engine, opens and shows the main window on the built page, with the test's
    // helpers and error recording in it.
    WebKitWebView* start() {
        ApplicationOptions options{{"vantorel"}, m_api.base_url()};
        options.catalog_api = m_catalog.base_url();
        m_app = std::make_unique<Application>(app_context(embedded_page_files()), *m_platform,
                                              options);
        EXPECT_TRUE(m_app->start_engine());
        auto opened = m_app->open_main_window(*m_desktop);
        EXPECT_TRUE(opened) << opened.error().message;
        if (!opened) return nullptr;
        WebKitWebView* view = testing::web_view_of(*m_app->main_window());
        testing::record_resources(view, *m_loaded);
        testing::add_start_script(view, std::string(testing::record_page_errors) + page_helpers);
        m_app->show_main_window();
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

    // The first activity Discord got whose details are `details`, or null.
    json discord_activity(const std::string& details) {
        json found;
        spin_until([&] {
            for (const auto& activity : m_discord.activities()) {
                if (activity.is_object() && activity.value("details", "") == details) {
                    found = activity;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    // Nothing went wrong in the page, and it loaded nothing from outside its own scheme.
    void expect_clean_page(WebKitWebView* view) {
        EXPECT_EQ(evaluate(view, "window.__pageErrors"), json::array());
        for (const auto& address : *m_loaded) {
            // data: addresses carry their bytes in themselves (the web view's own search-field
            // icon is one); everything fetched comes from the page's own scheme.
            if (address.rfind("data:", 0) == 0) continue;
            EXPECT_EQ(address.rfind("vantorel://app/", 0), 0U) << address;
        }
    }

    TempDir m_home;
    TempDir m_runtime;
    FakeDiscordServer m_discord;
    FakeHttpServer m_api;
    // The movie catalogue; a test that needs it adds its routes and starts it.
    FakeHttpServer m_catalog;
    std::unique_ptr<Platform> m_platform;
    std::unique_ptr<Desktop> m_desktop;
    std::unique_ptr<Application> m_app;
    // Written by the view for as long as it lives.
    std::unique_ptr<std::vector<std::string>> m_loaded = std::make_unique<std::vector<std::string>>();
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
        for (const auto& activity : m_discord.activities()) {
            if (activity.is_object() && activity.value("details", "") == "Written in the page") {
                return true;
            }
        }
        return false;
    })) << "Discord never got the status";
    EXPECT_EQ(m_discord.handshake_client_ids().back(), app_id);
    const json stored = stored_settings();
    EXPECT_EQ(stored["mode"], "custom");
    EXPECT_EQ(stored["status"], "mine-e2e");
    EXPECT_TRUE(shows(view, "document.querySelector('.pill-text').textContent === 'Showing on Discord'"));
    EXPECT_TRUE(shows(view, "window.__drive.byText('.home-columns .dc-details', 'Written in the page')"));

    // Start at login writes the autostart entry that starts this program hidden.
    ASSERT_TRUE(act(view, "window.__drive.click('.nav', 'Settings')"));
    ASSERT_TRUE(shows(view, R"(document.querySelector('[role="switch"][aria-label="Start with Windows"][aria-checked="false"]'))"));
    ASSERT_TRUE(act(view, R"(window.__drive.click('[role="switch"][aria-label="Start with Windows"]'))"));
    ASSERT_TRUE(shows(view, R"(document.querySelector('[role="switch"][aria-label="Start with Windows"][aria-checked="true"]'))"));
    std::ifstream entry(m_home.path() / "config" / "autostart" / "com.vantorel.app.desktop");
    std::string exec_line;
    for (std::string line; std::getline(entry, line);) {
        if (line.rfind("Exec=", 0) == 0) exec_line = line;
    }
    EXPECT_EQ(exec_line.substr(exec_line.size() - std::string(" --minimized").size()), " --minimized")
        << exec_line;
    EXPECT_TRUE(shows(view, "window.__drive.byText('.about p', 'Version 0.1.5')"));

    EXPECT_GE(m_loaded->size(), 4U) << "the document, its script, its style sheet, its icon";
    expect_clean_page(view);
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
        {"rules", json::array({{{"id", "rule-movie"}, {"kind", "movie"}, {"on", true}, {"name", "Movies"}}})},
        {"readyVersion", 3},
    }.dump(2);

    WebKitWebView* view = start();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(shows(view, R"(document.querySelector('[data-page="home"] h1'))"));
    ASSERT_TRUE(act(view, "window.__drive.click('.nav', 'Movies & shows')"));
    ASSERT_TRUE(shows(view, R"(document.querySelector('[data-page="movies"] .movie-search input'))"));

    // Search, open the show's details, and start its second episode.
    ASSERT_TRUE(act(view, "window.__drive.type('.movie-search input', 'frieren')"));
    ASSERT_TRUE(act(view, R"((() => {
        const name = window.__drive.byText('.poster-name', 'Frieren');
        if (!name) return false;
        name.closest('button').click();
        return true;
    })())"));
    ASSERT_TRUE(shows(view, R"(window.__drive.byText('[role="dialog"] h2', "Frieren: Beyond Journey's End"))"));
    EXPECT_EQ(evaluate(view, "window.__drive.fieldInput('Episode length').value"), "24:00");
    ASSERT_TRUE(act(view, R"((() => {
        const name = window.__drive.byText('.episode-name', "It Didn't Have to Be Magic");
        if (!name) return false;
        name.closest('button').click();
        return true;
    })())"));
    ASSERT_TRUE(shows(view, "!document.querySelector('[role=\"dialog\"]')"));

    // Discord shows it as watching, with a bar as long as the episode.
    const json activity = discord_activity("Frieren: Beyond Journey's End");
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
    expect_clean_page(view);
}

}  // namespace
}  // namespace vantorel
