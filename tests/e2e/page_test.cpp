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
        m_app = std::make_unique<Application>(app_context(embedded_page_files()), *m_platform,
                                              ApplicationOptions{{"vantorel"}, m_api.base_url()});
        EXPECT_TRUE(m_app->start_engine());
        auto opened = m_app->open_main_window(*m_desktop);
        EXPECT_TRUE(opened) << opened.error().message;
        if (!opened) return nullptr;
        WebKitWebView* view = testing::web_view_of(*m_app->main_window());
        testing::record_resources(view, m_loaded);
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

    TempDir m_home;
    TempDir m_runtime;
    FakeDiscordServer m_discord;
    FakeHttpServer m_api;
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
    const auto run = [&](std::vector<std::string> argv) {
        auto tool = session.start_client(argv);
        ASSERT_TRUE(spin_until([&] { return !tool.running(); }));
    };
    run({"xdotool", "mousemove", std::to_string(x), std::to_string(from_y), "mousedown", "1"});
    testing::spin_for(std::chrono::milliseconds(150));
    constexpr int steps = 8;
    for (int step = 1; step <= steps; ++step) {
        run({"xdotool", "mousemove", std::to_string(x),
             std::to_string(from_y + (to_y - from_y) * step / steps)});
        testing::spin_for(std::chrono::milliseconds(60));
    }
    run({"xdotool", "mouseup", "1"});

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

}  // namespace
}  // namespace vantorel
