// The real program with real sources: Debian's Chromium (accessibility on) showing a page of a
// local HTTP server, and mpv playing a tone, on the program's own private X server, session bus
// and accessibility bus. The follow list's site and media rules must show them in the test's
// Discord. Every process is ended by its pid.

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "e2e/program_environment.hpp"
#include "fakes/accessibility_bus.hpp"
#include "fakes/config_folder.hpp"
#include "fakes/dbus_session.hpp"
#include "fakes/discord_waits.hpp"
#include "fakes/fake_discord_server.hpp"
#include "fakes/file_bytes.hpp"
#include "fakes/http_server.hpp"
#include "fakes/media_players.hpp"
#include "fakes/status_notifier_host.hpp"
#include "fakes/x_session.hpp"

namespace vantorel {
namespace {

using nlohmann::json;
using testing::AccessibilityBus;
using testing::ChildProcess;
using testing::DbusSession;
using testing::FakeDiscordServer;
using testing::FakeHttpServer;
using testing::MpvPlayer;
using testing::StatusNotifierHost;
using testing::TempDir;
using testing::XSession;

// Used as the default app, the only entry of "apps" and each test status's appId, so the program
// has one app to report the activities under.
constexpr const char* app_id = "1234567890123";

// Builds follow-mode settings with one status and one rule, both given by the caller; each test's
// rule names its status's id in "status" (rule-site to mine-reading, rule-media to mine-music).
json follow_settings(json rule, json status) {
    return json{
        {"mode", "follow"},
        {"defaultApp", app_id},
        {"apps", json::array({{{"id", app_id}, {"name", "Tests"}}})},
        {"statuses", json::array({status})},
        {"rules", json::array({rule})},
        {"readyVersion", 3},
    };
}

class SourcesProgramTest : public ::testing::Test {
  protected:
    // Members are built in declaration order, so m_bus exists before m_host takes its address and
    // m_runtime exists before the fake Discord socket is placed in it; reordering the fields would
    // hand these initializers members not yet built.
    SourcesProgramTest()
        : m_x(XSession::Options{true, {"-screen", "0", "1600x1000x24"}}),
          m_host(m_bus.address()),
          m_discord(m_runtime.path() / "discord-ipc-0") {
        // Owner-only access (0700), the mode the XDG base directory rules require of a runtime
        // folder; launch() hands this folder to the program.
        std::filesystem::permissions(m_runtime.path(), std::filesystem::perms::owner_all);
    }

    // The body runs before any member is destroyed, so the program and the browser end while the X
    // server, both buses and the fake Discord they talk to are still up.
    ~SourcesProgramTest() override {
        for (auto& process : m_processes) process.stop();
    }

    void write_settings(const json& settings) {
        testing::write_bytes(testing::config_folder_of(m_config.path()) / "settings.json",
                             settings.dump(2));
    }

    // The environment points the program at this test's display, session bus, accessibility bus,
    // runtime and config folders; the process goes into m_processes so the destructor ends it.
    void launch() {
        ChildProcess::Options options;
        // The program reads the browsers through the accessibility bus; its own window need
        // not be accessible.
        options.environment = testing::program_environment(
            m_x.display(), m_bus.address(), m_a11y.address(), m_runtime.path(), m_config.path());
        options.quiet = false;
        m_processes.emplace_back(std::vector<std::string>{VANTOREL_PROGRAM, "--minimized"},
                                 options);
    }

    void start_chromium(const std::string& url) {
        // The browser gets the same display and session bus, joins the accessibility bus and keeps
        // its profile in m_profile; the destructor ends it with the program.
        m_processes.push_back(testing::start_accessible_chromium(m_x, m_bus.address(), m_a11y,
                                                                 m_profile.path(), url));
    }

    // The first activity Discord got whose details are `details`; null when none came.
    json activity_with_details(const std::string& details, std::chrono::seconds limit) {
        // A wait that runs out gives null, which the tests catch with is_object() before reading
        // any field.
        return testing::wait_for_activity_with_details(m_discord, details, limit).value_or(json());
    }

    XSession m_x;
    DbusSession m_bus;
    AccessibilityBus m_a11y;
    TempDir m_runtime;
    TempDir m_config;
    TempDir m_profile;
    StatusNotifierHost m_host;
    FakeDiscordServer m_discord;
    // Every child started by launch() and start_chromium(); a deque keeps references to earlier
    // entries valid as more are added.
    std::deque<ChildProcess> m_processes;
};

TEST_F(SourcesProgramTest, ASiteRuleShowsThePageChromiumShowsWithItsAddress) {
    FakeHttpServer site;
    // The title carries "Proto Site", which the rule's "matches" looks for; with "Reading {title}"
    // the test expects "Reading Hello World", the part before " - Proto Site".
    site.routes().Get("/hello.html", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(
            "<html><head><title>Hello World - Proto Site</title></head><body>Hi</body></html>",
            "text/html");
    });
    site.start();
    write_settings(follow_settings({{"id", "rule-site"},
                                    {"kind", "site"},
                                    {"on", true},
                                    {"name", "Proto Site"},
                                    {"matches", "Proto Site"},
                                    {"status", "mine-reading"}},
                                   {{"id", "mine-reading"},
                                    {"name", "Reading"},
                                    {"kind", "watching"},
                                    {"details", "Reading {title}"},
                                    {"state", "{link}"},
                                    {"largeImage", "{image}"},
                                    {"appId", app_id}}));
    start_chromium(site.url("/hello.html"));
    launch();

    // Two minutes, twice the media test's wait, as the browser has to start and load the page
    // before the program can read it.
    const json activity = activity_with_details("Reading Hello World", std::chrono::seconds(120));
    ASSERT_TRUE(activity.is_object()) << "Discord never showed the page";
    // Chromium shows the address without "http://"; read from the bar it is an https address.
    EXPECT_EQ(activity.value("state", ""),
              "https://127.0.0.1:" + std::to_string(site.port()) + "/hello.html");
    // No page image over https here: the site's icon stands in.
    EXPECT_NE(activity["assets"].value("large_image", "").find("faviconV2"), std::string::npos)
        << activity.dump();
}

TEST_F(SourcesProgramTest, AMediaRuleShowsWhatMpvPlays) {
    TempDir folder;
    // A 120-second tone tagged with title, artist and album; those 120 s are what the timestamps
    // below must span.
    testing::make_tone(folder.path() / "tone.flac", 120, {"Night Drive", "The Sines", "Roads"});
    // The player is put on the test's session bus, the one launch() hands the program.
    MpvPlayer mpv(m_bus.address(), folder.path() / "tone.flac");
    write_settings(follow_settings({{"id", "rule-media"},
                                    {"kind", "media"},
                                    {"on", true},
                                    {"name", "Music"},
                                    {"matches", "mpv"},
                                    {"status", "mine-music"}},
                                   {{"id", "mine-music"},
                                    {"name", "Music"},
                                    {"kind", "listening"},
                                    {"details", "{title}"},
                                    {"state", "by {artist} on {source}"},
                                    {"timer", true},
                                    {"appId", app_id}}));
    launch();

    // With "{title}" as details the tag "Night Drive" shows; "by {artist} on {source}" gives "by
    // The Sines on mpv", the source carrying the same name as the rule's "matches".
    const json activity = activity_with_details("Night Drive", std::chrono::seconds(60));
    ASSERT_TRUE(activity.is_object()) << "Discord never showed the tone";
    EXPECT_EQ(activity.value("state", ""), "by The Sines on mpv");
    // 2 is Discord's activity type for listening, the status's "kind".
    EXPECT_EQ(activity.value("type", -1), 2);
    ASSERT_TRUE(activity.contains("timestamps")) << activity.dump();
    // With "timer" on, end minus start is the track's length: 120 s for this tone.
    EXPECT_EQ(activity["timestamps"]["end"].get<std::int64_t>() -
                  activity["timestamps"]["start"].get<std::int64_t>(),
              120);
}

}  // namespace
}  // namespace vantorel
