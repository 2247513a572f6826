// The page's League commands through the command dispatcher, as the window calls them, against
// the client's local interface played by a real HTTPS server.

#include "commands/league_commands.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "fakes/fake_process_table.hpp"
#include "fakes/recording_reply.hpp"
#include "i18n/translate.hpp"
#include "league/league_fixture.hpp"

namespace vantorel {
namespace {

using nlohmann::json;
using testing::LeagueFixture;
using testing::RecordingReply;

// The chat commands read and write the user's chat state at this path on the client's local
// interface.
constexpr const char* chat_path = "/lol-chat/v1/me";

class LeagueCommandsTest : public LeagueFixture {
  protected:
    // The table gets only the League commands, not the whole page set. Its process table is this
    // fixture's own copy of the process list, so a test can drop the client without touching
    // LeagueFixture's processes.
    LeagueCommandsTest() {
        set_language("");
        table_processes.list = processes;
        EXPECT_TRUE(add_league_commands(table, runtime, league, table_processes));
    }
    ~LeagueCommandsTest() override { set_language(""); }

    // Dispatches the call and waits for its one answer (a bound against a hang).
    RecordingReply::Answer call(const std::string& name, json args = json::object()) {
        auto sink = std::make_shared<RecordingReply>();
        auto page_call = testing::make_call(name, std::move(args), sink);
        EXPECT_TRUE(table.dispatch_command(page_call)) << name;
        sink->wait_for_answer();
        // only_answer is empty unless exactly one answer arrived, so a second or missing answer
        // fails the test.
        const auto answer = sink->only_answer();
        EXPECT_TRUE(answer) << name;
        return answer.value_or(RecordingReply::Answer{false, "no answer"});
    }

    // Keeps only the first listed process, which drops the client, so commands behave as if it is
    // not running.
    void without_client() { table_processes.list.processes.resize(1); }

    League league{endpoints()};
    testing::FakeProcessTable table_processes;
    // runtime is declared before table, which is built from it, so table is destroyed first.
    Runtime runtime;
    CommandTable table{runtime};
};

TEST_F(LeagueCommandsTest, LeagueNowSendsTheSnapshotInThePagesForm) {
    local.set("/lol-gameflow/v1/gameflow-phase", "Lobby");
    local.set("/lol-gameflow/v1/session", {{"gameData", {{"queue", {{"description", "Normal"}}}}}});
    local.set("/lol-summoner/v1/current-summoner",
              {{"profileIconId", 29}, {"gameName", "Name"}, {"tagLine", "EUW"}});
    local.set("/lol-lobby/v2/lobby", {{"members", json::array({1, 2, 3})}});
    local.set("/lol-match-history/v1/products/lol/current-summoner/matches",
              {{"games",
                {{"games",
                  json::array({{{"gameCreation", 1'700'000'000'000},
                                {"gameDuration", 1500},
                                {"participants",
                                 json::array({{{"championId", 1},
                                               {"stats", {{"win", true}, {"kills", 3}}}}})}}})}}}});
    local.set("/lol-game-data/assets/v1/champion-summary.json",
              json::array({{{"id", 1}, {"name", "Annie"}}}));

    // Lobby: the three lobby members give party [3,5], and fields the phase lacks are zero, empty
    // or null. The last game's end is gameCreation plus gameDuration in milliseconds:
    // 1700000000000 + 1500 × 1000 = 1700001500000. Its champion name comes from the summary's id
    // 1, and missing deaths and assists read as 0.
    const auto answer = call("league_now");
    ASSERT_TRUE(answer.ok) << answer.body;
    EXPECT_EQ(answer.body,
              R"({"phase":"Lobby","queue":"Normal","championId":0,"champion":"","party":[3,5],)"
              R"("tier":"","division":"","lp":0,"icon":29,"riotId":["Name","EUW"],"region":"",)"
              R"("lastGame":{"won":true,"kills":3,"deaths":0,"assists":0,"champion":"Annie",)"
              R"("ended":1700001500000},"gameTime":null,"kda":null})");

    LeagueNow in_game;
    in_game.phase = "InProgress";
    in_game.game_time = 754;
    in_game.kda = Kda{4, 1, 6};
    in_game.champion_id = 157;
    // league_now_to_json is called directly for an in-game state: gameTime and kda appear, while
    // an unset party or last game becomes null.
    const json form = league_now_to_json(in_game);
    EXPECT_EQ(form["gameTime"], 754);
    EXPECT_EQ(form["kda"], json::array({4, 1, 6}));
    EXPECT_EQ(form["party"], nullptr);
    EXPECT_EQ(form["lastGame"], nullptr);
}

TEST_F(LeagueCommandsTest, ReadsAnswerNullWhenThereIsNothingToRead) {
    local.set_raw(chat_path, "{}", 503);
    local.set_raw("/lol-gameflow/v1/gameflow-phase", "{}", 503);
    // A 503 from the interface is a successful answer of null, not an error.
    EXPECT_EQ(call("league_now").body, "null");
    EXPECT_EQ(call("league_chat_get").body, "null");
    without_client();
    // Counted after the calls above, so the loop can show that without a client neither command
    // contacts the server.
    const std::size_t asked = local.server().request_count();
    for (const char* command : {"league_now", "league_chat_get"}) {
        SCOPED_TRACE(command);
        const auto answer = call(command);
        EXPECT_TRUE(answer.ok);
        EXPECT_EQ(answer.body, "null");
    }
    EXPECT_EQ(local.server().request_count(), asked);
}

TEST_F(LeagueCommandsTest, ChatGetGivesAvailabilityAndMessage) {
    struct Case {
        json me;
        std::string reply;
    };
    // A non-string availability and a null statusMessage each read as empty, and a non-object body
    // gives both empty. Extra fields such as name are ignored.
    const Case cases[] = {
        {{{"availability", "away"}, {"statusMessage", "brb"}, {"name", "x"}},
         R"({"availability":"away","message":"brb"})"},
        {{{"availability", "away"}}, R"({"availability":"away","message":""})"},
        {{{"availability", 3}, {"statusMessage", nullptr}}, R"({"availability":"","message":""})"},
        {json::array(), R"({"availability":"","message":""})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.me.dump());
        local.set(chat_path, c.me);
        const auto answer = call("league_chat_get");
        EXPECT_TRUE(answer.ok);
        EXPECT_EQ(answer.body, c.reply);
    }
}

TEST_F(LeagueCommandsTest, ChatSetSendsOnlyWhatWasGiven) {
    // The interface answers the PUT with 204 and no body, which counts as success.
    local.set_raw(chat_path, "", 204);
    struct Case {
        json args;
        std::string body;
    };
    // Only the fields given and not null go into the PUT body, with availability written before
    // statusMessage. An empty message is still sent, while null counts the same as missing.
    const Case cases[] = {
        {{{"message", "In queue"}}, R"({"statusMessage":"In queue"})"},
        {{{"availability", "dnd"}}, R"({"availability":"dnd"})"},
        {{{"message", ""}, {"availability", "mobile"}},
         R"({"availability":"mobile","statusMessage":""})"},
        {{{"message", nullptr}, {"availability", nullptr}}, "{}"},
        {json::object(), "{}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.dump());
        const std::size_t before = local.server().request_count();
        const auto answer = call("league_chat_set", c.args);
        EXPECT_TRUE(answer.ok) << answer.body;
        EXPECT_EQ(answer.body, "null");
        const auto requests = local.server().requests();
        ASSERT_EQ(requests.size(), before + 1);
        EXPECT_EQ(requests.back().method, "PUT");
        EXPECT_EQ(requests.back().path, chat_path);
        EXPECT_EQ(requests.back().body, c.body);
        EXPECT_EQ(requests.back().header("Content-Type"), "application/json");
    }
}

TEST_F(LeagueCommandsTest, ChatSetExplainsWhatWentWrong) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::string error;
    };
    // 404 and 503 both mean "not ready", whatever the body says. Any other non-2xx status uses the
    // body's message when it is non-empty. Otherwise it uses the code with its reason phrase, or
    // "<unknown status code>" for 599, and a 302 counts as a failure.
    const Case cases[] = {
        {"not signed in", 404, R"({"message":"no chat"})",
         "League chat isn't ready yet. Try again once you're signed in."},
        {"not ready, whatever the client says", 503, R"({"message":"starting"})",
         "League chat isn't ready yet. Try again once you're signed in."},
        {"the client's own message", 400, R"({"errorCode":"RPC_ERROR","message":"Invalid"})",
         "League said: Invalid"},
        {"no message: the status", 400, "", "League said no (400 Bad Request)"},
        {"an empty message", 500, R"({"message":""})",
         "League said no (500 Internal Server Error)"},
        {"a status without a name", 599, "not json", "League said no (599 <unknown status code>)"},
        {"too many requests", 429, "", "League said no (429 Too Many Requests)"},
        {"a phrase in its current wording", 422, "{}",
         "League said no (422 Unprocessable Content)"},
        {"a redirect is no success", 302, "{}", "League said no (302 Found)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        local.set_raw(chat_path, c.body, c.status);
        const auto answer = call("league_chat_set", {{"message", "hi"}});
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.body, c.error);
    }

    // The same failure in the sr translation; the language is reset so the messages that follow
    // are in English.
    set_language("sr");
    local.set_raw(chat_path, R"({"message":"Invalid"})", 400);
    EXPECT_EQ(call("league_chat_set", {{"message", "hi"}}).body, "League kaže: Invalid");
    set_language("");

    // A stopped server gives "Couldn't reach". Dropping the client afterwards gives "Open the
    // League client first", so the process check comes before any request.
    local.server().stop();
    EXPECT_EQ(call("league_chat_set", {{"message", "hi"}}).body,
              "Couldn't reach the League client");
    without_client();
    EXPECT_EQ(call("league_chat_set", {{"message", "hi"}}).body, "Open the League client first");
}

TEST_F(LeagueCommandsTest, ChatSetRefusesBadArgumentsBeforeLookingForTheClient) {
    // The client is dropped first, yet every case below fails on its arguments, so arguments are
    // checked before any client lookup.
    without_client();
    struct Case {
        json args;
        std::string error;
    };
    // Availability must match a known value exactly, so "Away" and "" are refused. Wrongly typed
    // values get the decoder's usual text.
    const Case cases[] = {
        {{{"availability", "Away"}}, "Unknown availability"},
        {{{"availability", ""}, {"message", "x"}}, "Unknown availability"},
        {{{"message", 5}},
         "invalid args `message` for command `league_chat_set`: invalid type: integer `5`, "
         "expected a string"},
        {{{"availability", true}},
         "invalid args `availability` for command `league_chat_set`: invalid type: boolean "
         "`true`, expected a string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.dump());
        const auto answer = call("league_chat_set", c.args);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.body, c.error);
    }
    // No request was sent for any refused call.
    EXPECT_EQ(local.server().request_count(), 0u);
}

}  // namespace
}  // namespace vantorel
