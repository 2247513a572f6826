// The page's bridge as the program wires it: the real main window (WebKitGTK on a private X
// server), the real router with the program's grants, and the real commands over a settings
// store in a temporary folder. A test page calls the back end and leaves what it got for the test,
// which reads it from the web view.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <fstream>
#include <functional>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "app/app_context.hpp"
#include "app/application.hpp"
#include "app/embedded_files.hpp"
#include "app/platform.hpp"
#include "fakes/accessibility_bus.hpp"
#include "fakes/file_bytes.hpp"
#include "fakes/gui_session.hpp"
#include "fakes/http_server.hpp"
#include "fakes/minisign_signer.hpp"
#include "fakes/page_bridge_script.hpp"
#include "fakes/temp_dir.hpp"
#include "fakes/test_platform.hpp"
#include "fakes/web_view_driver.hpp"
#include "platform/linux/program_file_linux.hpp"

namespace vantorel {
namespace {

using nlohmann::json;
using testing::evaluate;
using testing::GuiSession;
using testing::spin_until;
using testing::TempDir;

// Builds a three-file page whose index loads only /assets/test.js as a module; the test script
// reaches the bridge by importing /assets/bridge.js itself (see page_prelude), so whatever
// `script` does runs as that module's body.
PageFiles test_page(const std::string& script) {
    return {
        {"/index.html",
         {"text/html",
          "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Vantorel</title>"
          "<script type=\"module\" src=\"/assets/test.js\"></script></head>"
          "<body><div id=\"root\"></div></body></html>"}},
        {"/assets/bridge.js", {"text/javascript", testing::page_bridge_script()}},
        {"/assets/test.js", {"text/javascript", script}},
    };
}

// Each test gets a fresh temporary home, a platform rooted in it and a desktop; open() then builds
// one Application over these, so no settings or autostart entry carries over from one test to the
// next.
class BridgeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::start_web_accessibility_bus();
        // The platform's folders live under m_home, which is why settings_file() and the autostart
        // entry are looked for there.
        auto platform = testing::make_test_platform(m_home.path(), GuiSession::get().runtime_dir());
        ASSERT_TRUE(platform) << platform.error().message;
        // Kept behind a pointer so a test can swap parts of it before opening, as the update test
        // does with program_file; the Application is given *m_platform by reference.
        m_platform = std::make_unique<Platform>(std::move(*platform));
        auto desktop = Desktop::open();
        ASSERT_TRUE(desktop) << desktop.error().message;
        m_desktop = std::move(*desktop);
    }

    // Opens the main window on `files`; the window's web view, or null when it cannot open.
    // `context` changes the configuration first.
    WebKitWebView* open(PageFiles files, const std::function<void(AppContext&)>& context = {},
                        std::filesystem::path update_ca_file = {}) {
        // The hook runs before the Application is built, so a changed updater endpoint or key is
        // what the running program uses.
        AppContext configuration = app_context(std::move(files));
        if (context) context(configuration);
        // Only the program name as arguments: starts_minimized gives false for {"vantorel"}, so
        // the window opens shown.
        ApplicationOptions options{{"vantorel"}};
        options.update_ca_file = std::move(update_ca_file);
        m_app = std::make_unique<Application>(std::move(configuration), *m_platform,
                                              std::move(options));
        auto opened = m_app->open_main_window(*m_desktop);
        // EXPECT rather than ASSERT because gtest's ASSERT macros return void and this function
        // returns a pointer; the null return below tells the caller instead.
        EXPECT_TRUE(opened) << opened.error().message;
        if (!opened) return nullptr;
        return testing::web_view_of(*m_app->main_window());
    }

    // Opens the main window on `script` and gives what the page left in window.results once it
    // has set its title to "done"; null when it never did.
    json run_page(const std::string& script, const std::function<void(AppContext&)>& context = {},
                  std::filesystem::path update_ca_file = {}) {
        WebKitWebView* view = open(test_page(script), context, std::move(update_ca_file));
        if (view == nullptr) return nullptr;
        // Waits for finish() in the page prelude to set the title; if it never does, evaluate
        // still runs and window.results is undefined, so the result is null and the caller's
        // is_object check fails.
        spin_until([&] {
            const char* title = webkit_web_view_get_title(view);
            return title != nullptr && std::string(title) == "done";
        });
        return evaluate(view, "window.results === undefined ? null : window.results");
    }

    std::filesystem::path settings_file() const {
        return testing::config_folder_of(m_home.path()) / "settings.json";
    }

    // Members are destroyed in reverse order of declaration: the application goes first, then the
    // desktop and the platform, and the temporary home last, after everything that used it.
    TempDir m_home;
    std::unique_ptr<Platform> m_platform;
    std::unique_ptr<Desktop> m_desktop;
    std::unique_ptr<Application> m_app;
};

// Each call's outcome as {ok: value} or {error: text}; the settings events seen meanwhile.
constexpr const char* page_prelude = R"js(
import { bridge as pageBridge } from "/assets/bridge.js";
const bridge = pageBridge();
const events = [];
bridge.listen("settings", (payload) => events.push(payload));
const outcome = async (name, args) => {
  try { return { ok: await bridge.invoke(name, args) }; }
  catch (error) { return { error: error, type: typeof error }; }
};
const until = async (condition) => {
  while (!condition()) await new Promise((resolve) => setTimeout(resolve, 20));
};
const finish = (results) => { window.results = results; document.title = "done"; };
)js";

TEST_F(BridgeTest, PageGetsRepliesEventsAndTheShellsRefusals) {
    const json results = run_page(std::string(page_prelude) + R"js(
(async () => {
  const results = {};
  results.get = await outcome("get_settings", {});
  const changed = Object.assign({}, results.get.ok, { theme: "daylight" });
  results.save = await outcome("save_settings", { settings: changed });
  await until(() => events.length > 0);
  results.event = events[0];
  results.status = await outcome("status_now", {});
  results.order = {
    get: Object.keys(results.get.ok),
    event: Object.keys(results.event),
    statusText: JSON.stringify(results.status.ok),
  };
  results.unknown = await outcome("quit ", {});
  results.league = await outcome("league_now", {});
  results.missingArgument = await outcome("export_settings", {});
  results.wrongType = await outcome("import_settings", { path: 7 });
  results.refused = await outcome("window.show", {});
  results.refusedExit = await outcome("process.exit", {});
  results.version = await outcome("app.version", {});
  results.fileLink = await outcome("opener.open_url", { url: "file:///etc/passwd" });
  results.autostart = await outcome("autostart.enable", {});
  results.autostartOn = await outcome("autostart.is_enabled", {});
  finish(results);
})();
)js");
    // Null here means the window did not open or the page never called finish().
    ASSERT_TRUE(results.is_object()) << "the page did not finish";

    ASSERT_TRUE(results["get"].contains("ok")) << results["get"];
    // No settings file exists before this test, so these are the values of a first start.
    EXPECT_EQ(results["get"]["ok"]["mode"], "follow") << "the defaults of a first start";
    EXPECT_EQ(results["save"]["ok"]["theme"], "daylight");
    EXPECT_EQ(results["event"]["theme"], "daylight") << "the change comes back as an event";
    std::ifstream stored(settings_file());
    EXPECT_EQ(json::parse(stored, nullptr, false).value("theme", ""), "daylight");
    // The snapshot of a start with nothing running: no Discord, no activity, empty strings
    // throughout.
    EXPECT_EQ(results["status"]["ok"],
              json::parse(R"({"discordOpen": false, "showing": "", "error": "", "activity": null,
                              "appId": "", "source": "", "rule": ""})"));

    // The page reads the settings and the snapshot with their keys in record order, as the
    // back end writes them.
    const json settings_keys =
        json::array({"mode", "status", "fallback", "pausedUntil", "defaultApp", "apps", "statuses",
                     "rules", "league", "idle", "movie", "recent", "traktId", "traktSecret",
                     "closeToTray", "theme", "lang", "readyVersion"});
    // A json object in nlohmann's default type keeps its keys sorted, so comparing objects would
    // not show the order; Object.keys keeps the order in which the page received the keys, and the
    // status is compared as the exact text JSON.stringify made.
    EXPECT_EQ(results["order"]["get"], settings_keys);
    EXPECT_EQ(results["order"]["event"], settings_keys);
    EXPECT_EQ(results["order"]["statusText"],
              R"({"discordOpen":false,"showing":"","error":"","activity":null,"appId":"",)"
              R"("source":"","rule":""})");

    const std::map<std::string, std::string> refusals{
        {"unknown", "Command quit  not found"},
        {"missingArgument",
         "invalid args `path` for command `export_settings`: command export_settings missing "
         "required key path"},
        {"refused", "Command window.show not allowed by ACL"},
        {"refusedExit", "Command process.exit not allowed by ACL"},
    };
    for (const auto& [key, text] : refusals) {
        SCOPED_TRACE(key);
        EXPECT_EQ(results[key]["error"], text);
        // The outcome wrapper records typeof error, so this checks that a refusal reaches the page
        // as a plain string and not as an Error object.
        EXPECT_EQ(results[key]["type"], "string");
    }
    // Answered by the League source: null while no client runs (another test's client may be
    // running at the same time, so only the answer's kind is checked).
    EXPECT_TRUE(results["league"].contains("ok")) << results["league"];
    // Only the prefix is compared (rfind at 0 returns 0 only on a match at the start); the wording
    // after "invalid type: " is left free.
    EXPECT_EQ(results["wrongType"]["error"].get<std::string>().rfind(
                  "invalid args `path` for command `import_settings`: invalid type: ", 0),
              0U)
        << results["wrongType"];
    // The same version the update check below reports as currentVersion.
    EXPECT_EQ(results["version"]["ok"], "0.1.5");
    EXPECT_TRUE(results["fileLink"].contains("error")) << "only web, mail and phone links open";

    // Start at login runs this very program, hidden.
    EXPECT_EQ(results["autostart"], json::parse(R"({"ok": null})")) << results["autostart"];
    EXPECT_EQ(results["autostartOn"], json::parse(R"({"ok": true})"));
    std::ifstream entry(m_home.path() / "config" / "autostart" / "com.vantorel.app.desktop");
    std::string exec_line;
    // The last Exec= line of the entry wins if there are several.
    for (std::string line; std::getline(entry, line);) {
        if (line.rfind("Exec=", 0) == 0) exec_line = line;
    }
    EXPECT_NE(exec_line.find("e2e_tests"), std::string::npos) << exec_line;
    // " --minimized" is 12 characters (a space and the 11-character switch), so the line must end
    // with exactly that argument.
    EXPECT_EQ(exec_line.substr(exec_line.size() - 12), " --minimized") << exec_line;
}

// The page's way through an update: the offer, then the download's events in order through
// the page's listener, every one before the call resolves, and the program's file replaced.
TEST_F(BridgeTest, PageChecksDownloadsAndInstallsAnUpdateHearingItsProgress) {
    testing::MinisignSigner signer;
    // 512 × 1024 = 524288 bytes; the Started event must give this as contentLength and the
    // Progress chunks must add up to it.
    const std::string artifact(512 * 1024, 'n');
    testing::FakeHttpServer server(testing::FakeHttpServer::Scheme::https);
    const std::string feed =
        json{{"version", "0.2.0"},
             {"notes", "Better"},
             {"platforms",
              {{"linux-x86_64",
                {{"url", server.url("/artifact")},
                 {"signature", testing::encode_base64(signer.sign(artifact))}}}}}}
            .dump();
    server.routes().Get("/latest.json", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(feed, "application/json");
    });
    server.routes().Get("/artifact", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(artifact, "application/octet-stream");
    });
    // Routes are registered before the server starts answering.
    server.start();
    const auto program = m_home.path() / "vantorel";
    std::ofstream(program) << "old";
    m_platform->program_file = std::make_unique<LinuxProgramFile>(program);

    const json results = run_page(
        std::string(page_prelude) + R"js(
(async () => {
  const heard = [];
  bridge.listen("updater-download", (payload) => heard.push(payload));
  const results = {};
  results.check = await outcome("updater.check", {});
  const id = results.check.ok.id;
  results.install = await outcome("updater.download_and_install", { id: id });
  results.heard = heard.slice();
  results.again = await outcome("updater.install", { id: id });
  finish(results);
})();
)js",
        [&](AppContext& context) {
            // Points the updater at the local feed and makes it trust only this signer's key; the
            // server's CA file goes to the options so its https certificate is accepted.
            context.updater.endpoint = server.url("/latest.json");
            context.updater.pubkey = signer.public_key_base64();
        },
        server.ca_file());
    ASSERT_TRUE(results.is_object()) << "the page did not finish";

    ASSERT_TRUE(results["check"].contains("ok")) << results["check"];
    EXPECT_EQ(results["check"]["ok"]["version"], "0.2.0");
    EXPECT_EQ(results["check"]["ok"]["currentVersion"], "0.1.5");
    // download_and_install resolves with null only after every progress event has reached the
    // listener, which is why heard is copied after the await.
    EXPECT_EQ(results["install"], json::parse(R"({"ok": null})")) << results["install"];

    const json& heard = results["heard"];
    // At least three: Started, one or more Progress, and Finished.
    ASSERT_GE(heard.size(), 3U) << heard;
    const json id = results["check"]["ok"]["id"];
    EXPECT_EQ(
        heard.front(),
        (json{{"id", id}, {"event", "Started"}, {"data", {{"contentLength", artifact.size()}}}}));
    EXPECT_EQ(heard.back(), (json{{"id", id}, {"event", "Finished"}}));
    std::size_t received = 0;
    // Skips the first (Started) and last (Finished) events; every one between must be Progress,
    // and their chunkLength values must total 524288.
    for (std::size_t i = 1; i + 1 < heard.size(); ++i) {
        EXPECT_EQ(heard[i]["event"], "Progress");
        received += heard[i]["data"]["chunkLength"].get<std::size_t>();
    }
    EXPECT_EQ(received, artifact.size());

    // The program file now holds the downloaded bytes, so the install wrote the artifact in full.
    EXPECT_EQ(testing::read_bytes(program), artifact);
    // A successful install discards the download, so installing the same id again is refused.
    EXPECT_EQ(results["again"]["error"], "The update has not been downloaded yet")
        << "an installed update is not kept";
}

// The program's own page: its frame renders once get_settings has answered through the bridge.
TEST_F(BridgeTest, TheBuiltPageShowsItsFrameOnceTheSettingsArrive) {
    PageFiles files = embedded_page_files();
    // A program built without the page carries only its one placeholder file, as the embedded-page
    // test also assumes when it checks for more than one file.
    if (files.size() == 1) GTEST_SKIP() << "the page is not built into this program";
    WebKitWebView* view = open(std::move(files));
    ASSERT_NE(view, nullptr);
    const std::string frame = R"js(({
      title: document.title,
      names: Array.from(document.querySelectorAll(".titlebar-name")).map((e) => e.textContent),
      pages: Array.from(document.querySelectorAll("nav .nav")).map((e) => e.textContent),
      heading: document.querySelector("main h1") ? document.querySelector("main h1").textContent
                                                 : null,
      icon: document.querySelector(".titlebar-icon") ? document.querySelector(".titlebar-icon")
                                                           .naturalWidth : 0
    }))js";
    json seen;
    // Polls until Home's heading exists and the icon has loaded: naturalWidth stays 0 until the
    // picture is decoded, so the frame is read only once the settings have come back through the
    // bridge and the icon has been fetched.
    EXPECT_TRUE(spin_until([&] {
        seen = evaluate(view, frame);
        return seen.is_object() && seen["heading"].is_string() && seen["icon"] != 0;
    })) << seen;
    EXPECT_EQ(seen["title"], "Vantorel");
    EXPECT_EQ(seen["names"], json::array({"Vantorel"}));
    EXPECT_EQ(seen["pages"], json::array({"Home", "My statuses", "Follow list", "Movies & shows",
                                          "League", "Settings"}));
    EXPECT_EQ(seen["heading"], "Home") << "a first start opens Home";
    // 128 is the built-in icon's width, so this shows the icon was served beside the page and
    // decoded.
    EXPECT_EQ(seen["icon"], 128) << "the icon is served beside the page";
}

}  // namespace
}  // namespace vantorel
