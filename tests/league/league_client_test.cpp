// The League client's local interface through a real HTTPS server with a certificate of the
// test's own making, as the client serves one of its own.

#include "league/league_client.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "fakes/scoped_variable.hpp"
#include "league/league_fixture.hpp"

namespace vantorel {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::CannedServer;
using testing::FakeHttpServer;
using testing::LeagueFixture;

TEST(LeagueApiUrl, AcceptsOnlyAPortNumber) {
    struct Case {
        std::string_view port;
        std::optional<std::string> url;
    };
    const Case cases[] = {
        {"54321", "https://127.0.0.1:54321/lol-chat/v1/me"},
        {"1", "https://127.0.0.1:1/lol-chat/v1/me"},
        {"65535", "https://127.0.0.1:65535/lol-chat/v1/me"},
        {"00443", "https://127.0.0.1:443/lol-chat/v1/me"},
        // A lockfile that would send the password to another host, or nowhere sensible.
        {"80@host.example", std::nullopt},
        {"443/../evil", std::nullopt},
        {"0", std::nullopt},
        {"65536", std::nullopt},
        {"123456", std::nullopt},
        {"+443", std::nullopt},
        {" 443", std::nullopt},
        {"443 ", std::nullopt},
        {"٤٤٣", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        const auto url = league_api_url(c.port, "/lol-chat/v1/me");
        if (c.url) {
            ASSERT_TRUE(url) << url.error().message;
            EXPECT_EQ(*url, *c.url);
        } else {
            ASSERT_FALSE(url) << *url;
            EXPECT_EQ(url.error().message, "builder error");
        }
    }
}

class LeagueClientTest : public LeagueFixture {
  protected:
    LeagueClient client{endpoints()};
};

TEST_F(LeagueClientTest, SendsTheLockfilePasswordAndNoUserAgent) {
    local.set("/lol-gameflow/v1/gameflow-phase", "Lobby");
    const auto connection = client.find_lockfile(processes);
    ASSERT_EQ(connection, this->connection());

    EXPECT_EQ(client.league_api_get(*connection, "/lol-gameflow/v1/gameflow-phase"),
              Result<json>(json("Lobby")));
    const auto requests = local.server().requests();
    ASSERT_EQ(requests.size(), 1u);
    // The server refuses any other authentication with 401; the header is checked here too.
    EXPECT_EQ(requests[0].header("Authorization"), "Basic cmlvdDpzM2NyZXQgcGFzcw==");
    EXPECT_EQ(requests[0].header("User-Agent"), std::nullopt);

    LeagueConnection wrong = *connection;
    wrong.password = "guess";
    EXPECT_FALSE(client.league_api_get(wrong, "/lol-gameflow/v1/gameflow-phase"));
}

TEST_F(LeagueClientTest, RefusedStatusesAndBadBodiesAreFailures) {
    struct Case {
        int status;
        std::string body;
        bool succeeds;
    };
    const Case cases[] = {
        {200, R"("Lobby")", true},
        {201, R"({"a":1})", true},
        {299, "[]", true},
        {400, R"({"message":"bad"})", false},
        {404, R"({"message":"no"})", false},
        {503, R"({"message":"later"})", false},
        {599, "{}", false},
        {200, "not json", false},
        {204, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        local.set_raw("/x", c.body, c.status);
        const auto answer = client.league_api_get(connection(), "/x");
        EXPECT_EQ(answer.has_value(), c.succeeds);
        if (c.succeeds && answer) {
            EXPECT_EQ(*answer, json::parse(c.body));
        }
    }
}

TEST_F(LeagueClientTest, TalksOnlyToThisMachineOverHttps) {
    // Another server, as a redirect or a crafted lockfile port would reach it.
    FakeHttpServer elsewhere(FakeHttpServer::Scheme::https);
    elsewhere.routes().Get(".*", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(R"("stolen")", "application/json");
    });
    elsewhere.start();
    local.set_redirect("/moved", elsewhere.url("/moved"), R"({"moved":true})");
    // The redirect's own answer is what the caller gets; nothing follows it.
    EXPECT_EQ(client.league_api_get(connection(), "/moved"), Result<json>(json{{"moved", true}}));

    LeagueConnection crafted = connection();
    crafted.port =
        std::to_string(local.server().port()) + "@127.0.0.1:" + std::to_string(elsewhere.port());
    EXPECT_FALSE(client.league_api_get(crafted, "/lol-gameflow/v1/gameflow-phase"));
    EXPECT_FALSE(client.league_api_put(crafted, "/lol-chat/v1/me", json::object()));
    EXPECT_EQ(elsewhere.request_count(), 0u);
}

TEST_F(LeagueClientTest, IgnoresTheProxyOfTheEnvironment) {
    // A proxy that would see the password if the client used it; curl honours this variable.
    CannedServer proxy;
    const testing::ScopedVariable https_proxy("https_proxy", proxy.server().base_url().c_str());
    const testing::ScopedVariable no_proxy("no_proxy", nullptr);
    const testing::ScopedVariable no_proxy_upper("NO_PROXY", nullptr);
    local.set("/lol-gameflow/v1/gameflow-phase", "None");
    const auto answer = client.league_api_get(connection(), "/lol-gameflow/v1/gameflow-phase");
    EXPECT_EQ(answer, Result<json>(json("None")));
    EXPECT_EQ(proxy.server().request_count(), 0u);
}

TEST_F(LeagueClientTest, BoundsEveryReadInTimeAndSize) {
    LeagueEndpoints quick = endpoints();
    quick.timeout = 1500ms;
    LeagueClient bounded(quick);

    FakeHttpServer silent(FakeHttpServer::Scheme::https);
    silent.routes().Get("/silent", [&silent](const httplib::Request&, httplib::Response&) {
        silent.hold_until_stopped();
    });
    silent.routes().Get("/huge", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("\"" + std::string(16 * 1024 * 1024, 'a') + "\"", "application/json");
    });
    silent.start();
    const LeagueConnection connection{std::to_string(silent.port()), password};

    const auto began = std::chrono::steady_clock::now();
    EXPECT_FALSE(bounded.league_api_get(connection, "/silent"));
    EXPECT_LT(std::chrono::steady_clock::now() - began, 10s);
    EXPECT_FALSE(bounded.league_api_get(connection, "/huge")) << "a body over 16 MiB";
}

TEST_F(LeagueClientTest, LiveDataIsReadWhateverTheStatus) {
    live.set_raw("/liveclientdata/gamestats", R"({"gameTime":12.5})", 500);
    live.set_raw("/liveclientdata/activeplayername", "not json");
    EXPECT_EQ(client.live_data_get("/gamestats"), Result<json>(json{{"gameTime", 12.5}}));
    EXPECT_FALSE(client.live_data_get("/activeplayername"));
    const auto requests = live.server().requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header("Authorization"), std::nullopt);
}

}  // namespace
}  // namespace vantorel
