// The program's Trakt rule end to end: the real composition root and engine (program_host) with
// a stored Trakt login, a local server playing Trakt and the fake Discord server on a real
// socket. What Trakt reports reaches Discord; once Trakt reports nothing, the next rule shows.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "fakes/config_folder.hpp"
#include "fakes/discord_waits.hpp"
#include "fakes/fake_discord_server.hpp"
#include "fakes/file_bytes.hpp"
#include "fakes/http_server.hpp"
#include "fakes/temp_dir.hpp"
#include "fakes/x_session.hpp"

namespace vantorel {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::FakeDiscordServer;
using testing::FakeHttpServer;
using testing::TempDir;

// The default app; neither rule names an app of its own, and the test expects the first handshake
// to carry this id.
constexpr const char* app_id = "1234567890123";

// Two rules in order: trakt first, then one whose status is mine-next; once trakt reports nothing,
// that status's details are what the test waits for.
json follow_settings() {
    return json{
        {"mode", "follow"},
        {"defaultApp", app_id},
        {"traktId", "client-id"},
        {"traktSecret", "client-secret"},
        {"statuses", json::array({{{"id", "mine-next"},
                                   {"name", "Next"},
                                   {"kind", "playing"},
                                   {"details", "The next rule"}}})},
        // Trakt first, with its built-in form; then a rule that always matches: the program
        // itself is running.
        {"rules",
         json::array({{{"id", "rule-trakt"}, {"kind", "trakt"}, {"on", true}, {"name", "Trakt"}},
                      {{"id", "rule-next"},
                       {"kind", "app"},
                       {"on", true},
                       {"name", "Host"},
                       {"exes", json::array({"program_host"})},
                       {"status", "mine-next"}}})},
        {"readyVersion", 3},
    };
}

class TraktProgramTest : public ::testing::Test {
  protected:
    // m_runtime is declared before m_discord, so the socket path exists when the fake server is
    // built. The route is added before start() and runs on the server's thread, so the route and
    // the test share m_watching and m_authorization only under m_mutex.
    TraktProgramTest() : m_discord(m_runtime.path() / "discord-ipc-0") {
        std::filesystem::permissions(m_runtime.path(), std::filesystem::perms::owner_all);
        m_trakt.routes().Get("/users/me/watching",
                             [this](const httplib::Request& request, httplib::Response& response) {
                                 std::lock_guard lock(m_mutex);
                                 // Each request overwrites the header, so authorization() gives
                                 // the last one received, empty before the first.
                                 m_authorization = request.get_header_value("Authorization");
                                 if (m_watching) {
                                     response.set_content(*m_watching, "application/json");
                                 } else {
                                     // 204 No Content is how this route says nothing is playing.
                                     response.status = 204;
                                 }
                             });
        m_trakt.start();
    }

    std::filesystem::path config_folder() const {
        return testing::config_folder_of(m_config.path());
    }

    void write_file(const std::string& name, const std::string& bytes) {
        testing::write_bytes(config_folder() / name, bytes);
    }

    // nullopt makes every later request get 204; a string is served as the JSON body as it stands.
    void trakt_reports(std::optional<std::string> watching) {
        std::lock_guard lock(m_mutex);
        m_watching = std::move(watching);
    }

    std::string authorization() {
        std::lock_guard lock(m_mutex);
        return m_authorization;
    }

    std::optional<json> discord_got(const std::string& details, std::chrono::seconds limit) {
        return testing::wait_for_activity_with_details(m_discord, details, limit);
    }

    // XDG_RUNTIME_DIR is the folder that holds discord-ipc-0; HOME and XDG_CONFIG_HOME both lie in
    // m_config, the folder config_folder() is derived from.
    ChildProcess launch() {
        ChildProcess::Options options;
        options.environment = {
            {"XDG_RUNTIME_DIR", m_runtime.path().string()},
            {"XDG_CONFIG_HOME", (m_config.path() / "config").string()},
            {"HOME", m_config.path().string()},
        };
        options.quiet = false;
        // The first argument is the fake trakt server's base URL, whose /users/me/watching route
        // answers the program.
        return ChildProcess({VANTOREL_PROGRAM_HOST, m_trakt.base_url(), "http://127.0.0.1:9"},
                            options);
    }

    TempDir m_runtime;
    TempDir m_config;
    FakeDiscordServer m_discord;
    FakeHttpServer m_trakt;

  private:
    std::mutex m_mutex;
    std::optional<std::string> m_watching;
    std::string m_authorization;
};

TEST_F(TraktProgramTest, WhatTraktReportsReachesDiscordAndGivesWayWhenNothingPlays) {
    write_file("settings.json", follow_settings().dump(2));
    // Now plus 90 days (90 × 86400 s), so the stored token is far from its expiry for the whole
    // test.
    const auto far = static_cast<std::uint64_t>(std::time(nullptr)) + 90 * 86400;
    write_file("trakt.json",
               json{{"accessToken", "access-1"}, {"refreshToken", "refresh-1"}, {"expiresAt", far}}
                   .dump());
    trakt_reports(R"({"type":"movie","started_at":"2024-01-15T20:30:00Z",
        "expires_at":"2100-01-01T00:00:00Z",
        "movie":{"title":"Inception","year":2010,"ids":{"imdb":"tt1375666"}}})");

    ChildProcess program = launch();
    const std::optional<json> shown = discord_got("Inception", 30s);
    ASSERT_TRUE(shown) << "Trakt's title never reached Discord";
    // 3 is Discord's activity type for watching, matching the movie report.
    EXPECT_EQ(shown->value("type", -1), 3) << "watching";
    EXPECT_EQ(shown->value("state", ""), "2010");
    // Built from the report's ids.imdb, "tt1375666", as is the button's link below; the state is
    // the movie's year, 2010.
    EXPECT_EQ((*shown)["assets"].value("large_image", ""),
              "https://images.metahub.space/poster/medium/tt1375666/img");
    EXPECT_EQ((*shown)["timestamps"], (json{{"start", 1705350600}, {"end", 4102444800}}));
    EXPECT_EQ((*shown)["buttons"],
              json::array(
                  {{{"label", "View on IMDb"}, {"url", "https://www.imdb.com/title/tt1375666/"}}}));
    EXPECT_EQ(m_discord.handshake_client_ids().front(), app_id);
    // The stored accessToken "access-1" went out as a bearer token, so the program used the login
    // in trakt.json.
    EXPECT_EQ(authorization(), "Bearer access-1");

    // Trakt is asked again once its last answer is 30 s old.
    trakt_reports(std::nullopt);
    // Sixty seconds leaves room for the 30 s wait before trakt is asked again and answers 204; the
    // rule for program_host, the executable launch() runs, then matches.
    EXPECT_TRUE(discord_got("The next rule", 60s)) << "the next rule never took over";
    // Ended here, as the fixture keeps no list of processes to end.
    program.stop();
}

}  // namespace
}  // namespace vantorel
