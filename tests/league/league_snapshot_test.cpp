// One snapshot of the League client per phase, against the client's local interface and the
// live match data played by real HTTPS servers.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "fakes/manual_clock.hpp"
#include "league/league_fixture.hpp"
#include "league/league_snapshot.hpp"

namespace vantorel {
namespace {

using nlohmann::json;
using testing::LeagueFixture;

constexpr const char* phase_path = "/lol-gameflow/v1/gameflow-phase";
constexpr const char* session_path = "/lol-gameflow/v1/session";
constexpr const char* summoner_path = "/lol-summoner/v1/current-summoner";
constexpr const char* region_path = "/riotclient/region-locale";
constexpr const char* ranked_path = "/lol-ranked/v1/current-ranked-stats";
constexpr const char* lobby_path = "/lol-lobby/v2/lobby";
constexpr const char* champ_select_path = "/lol-champ-select/v1/session";
constexpr const char* history_path = "/lol-match-history/v1/products/lol/current-summoner/matches";
constexpr const char* summary_path = "/lol-game-data/assets/v1/champion-summary.json";
constexpr const char* gamestats_path = "/liveclientdata/gamestats";
constexpr const char* active_path = "/liveclientdata/activeplayername";
constexpr const char* players_path = "/liveclientdata/playerlist";

// Game creation times are in milliseconds since the epoch, while durations are in seconds.
constexpr std::int64_t created = 1'700'000'000'000;

// One match-history game with a single participant, who always scores 7/2/9. The participant is
// taken as the user, as the tests of the last game show.
json history_game(std::int64_t creation, std::int64_t duration, std::int64_t champion, bool won) {
    return json{
        {"gameCreation", creation},
        {"gameDuration", duration},
        {"participants",
         json::array({{{"championId", champion},
                       {"stats", {{"win", won}, {"kills", 7}, {"deaths", 2}, {"assists", 9}}}}})}};
}

// The match-history answer nests its list as "games" inside "games".
json history(json games) { return json{{"games", {{"games", std::move(games)}}}}; }

class LeagueSnapshotTest : public LeagueFixture {
  protected:
    // The user's puuid is "me-puuid". Its entry in teamOne plays champion 103, which the champion
    // summary names "Ahri".
    LeagueSnapshotTest() {
        local.set(session_path,
                  {{"gameData",
                    {{"queue", {{"description", "Ranked Solo/Duo"}, {"shortName", "Solo"}}},
                     {"teamOne", json::array({{{"puuid", "someone"}, {"championId", 1}},
                                              {{"puuid", "me-puuid"}, {"championId", 103}}})},
                     {"teamTwo", json::array()}}}});
        local.set(summoner_path, {{"puuid", "me-puuid"},
                                  {"profileIconId", 4567},
                                  {"gameName", "Name"},
                                  {"tagLine", "EUW"}});
        local.set(region_path, {{"region", "EUW"}, {"locale", "en_GB"}});
        local.set(
            ranked_path,
            {{"queueMap",
              {{"RANKED_SOLO_5x5", {{"tier", "GOLD"}, {"division", "II"}, {"leaguePoints", 75}}},
               {"RANKED_FLEX_SR", {{"tier", "IRON"}}}}}});
        local.set(summary_path, json::array({{{"id", 103}, {"name", "Ahri"}},
                                             {{"id", 157}, {"name", "Yasuo"}},
                                             {{"id", 99}, {"name", "Lux"}}}));
        // A single game won as Lux (99), lasting 1800 s. This is what won_as_lux expects.
        local.set(history_path, history(json::array({history_game(created, 1800, 99, true)})));
        // Three members of a lobby of five, which gives the party LobbySize{3, 5}.
        local.set(lobby_path,
                  {{"members", json::array({json::object(), json::object(), json::object()})},
                   {"gameConfig", {{"maxLobbySize", 5}}}});
        // The user's cell is 3, and cell 3 has picked 157, Yasuo. Cell 2's champion must not be
        // taken.
        local.set(champ_select_path,
                  {{"localPlayerCellId", 3},
                   {"myTeam", json::array({{{"cellId", 2}, {"championId", 1}},
                                           {{"cellId", 3}, {"championId", 157}}})}});
        serve_live_data();
    }

    // The live match data of a game in progress, every answer of it well formed.
    void serve_live_data() {
        live.set(gamestats_path, {{"gameTime", 754.9}});
        // The active player is "Name#EUW" and the list has "name". The tests expect this entry to
        // match, so names are compared by the part before '#' and without regard to case.
        live.set(active_path, "Name#EUW");
        live.set(players_path,
                 json::array({{{"riotIdGameName", "Other"}, {"scores", {{"kills", 1}}}},
                              {{"riotIdGameName", "name"},
                               {"scores", {{"kills", 4}, {"deaths", 1}, {"assists", 6}}}}}));
    }

    // Serves the phase as the client's answer, then takes one snapshot from the test's shared
    // source with the fixture's process table.
    std::optional<LeagueNow> snapshot(const std::string& phase) {
        return snapshot_of(league, phase);
    }
    // The phase is set before the fetch because the snapshot reads it first and decides from it
    // what else to read.
    std::optional<LeagueNow> snapshot_of(League& source, const std::string& phase) {
        local.set(phase_path, phase);
        return source.fetch_league_now(processes);
    }

    // What every phase reads.
    LeagueNow common(const std::string& phase) const {
        LeagueNow now;
        now.phase = phase;
        now.queue = "Ranked Solo/Duo";
        now.tier = "GOLD";
        now.division = "II";
        now.lp = 75;
        now.icon = 4567;
        now.riot_id = RiotId{"Name", "EUW"};
        now.region = "EUW";
        return now;
    }

    // The game ends at its creation plus 1800 s × 1000, that is created + 1'800'000 ms.
    static LastGame won_as_lux() { return LastGame{true, 7, 2, 9, "Lux", created + 1'800'000}; }

    // One source for the whole test, so its champion-name cache lives from one snapshot to the
    // next.
    League league{endpoints()};
};

// Every phase first reads the phase, session, summoner, region and rank. Each phase then makes its
// own reads in a fixed order. "GameStart" and the lower-case "inprogress" read nothing more, so
// phase names are matched exactly.
TEST_F(LeagueSnapshotTest, EachPhaseReadsWhatItNeedsInOrder) {
    const std::vector<std::string> first = {phase_path, session_path, summoner_path, region_path,
                                            ranked_path};
    struct Case {
        std::string phase;
        std::vector<std::string> then;
        std::vector<std::string> live;
    };
    const Case cases[] = {
        {"None", {history_path, summary_path}, {}},
        {"", {history_path, summary_path}, {}},
        {"Lobby", {lobby_path, history_path, summary_path}, {}},
        {"Matchmaking", {lobby_path}, {}},
        {"ReadyCheck", {lobby_path}, {}},
        {"ChampSelect", {champ_select_path, summary_path}, {}},
        {"InProgress", {summary_path}, {gamestats_path, active_path, players_path}},
        {"Reconnect", {summary_path}, {gamestats_path, active_path, players_path}},
        {"WaitingForStats", {summary_path, history_path}, {}},
        {"PreEndOfGame", {summary_path, history_path}, {}},
        {"EndOfGame", {summary_path, history_path}, {}},
        {"GameStart", {}, {}},
        {"inprogress", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.phase);
        // A fresh source each time, so every case starts with an empty champion-name cache.
        League fresh(endpoints());
        // The fixture's servers record every request of the test, so only those after this count
        // are this case's.
        const std::size_t local_before = local.paths().size();
        const std::size_t live_before = live.paths().size();
        local.set(phase_path, c.phase);
        // A snapshot exists for each phase, including an unknown one, because the phase itself was
        // answered.
        ASSERT_TRUE(fresh.fetch_league_now(processes));

        std::vector<std::string> expected = first;
        expected.insert(expected.end(), c.then.begin(), c.then.end());
        const auto paths = local.paths();
        // End-of-game phases read the champion names before the history. Idle phases read the
        // history first.
        EXPECT_EQ(
            std::vector<std::string>(paths.begin() + static_cast<long>(local_before), paths.end()),
            expected);
        const auto live_paths = live.paths();
        // Only the in-game phases ask the live match data, and only for the game time, the active
        // player and the player list, in that order.
        EXPECT_EQ(std::vector<std::string>(live_paths.begin() + static_cast<long>(live_before),
                                           live_paths.end()),
                  c.live);
    }
}

// Idle with the client: the common fields plus the last game from the history. A second snapshot
// gives the same result without asking for the champion summary again.
TEST_F(LeagueSnapshotTest, IdleInTheClientWithTheLastGame) {
    LeagueNow expected = common("None");
    expected.last_game = won_as_lux();
    EXPECT_EQ(snapshot("None"), expected);
    EXPECT_EQ(local.count(summary_path), 1u);
    // The champion names are kept: the next snapshot asks for them no more.
    EXPECT_EQ(snapshot("None"), expected);
    EXPECT_EQ(local.count(summary_path), 1u);
}

// The party comes from the lobby's member count and its maxLobbySize. The size falls back to 5
// when it is missing, not an integer or negative. It is raised to the member count when there are
// more members. 4294967304 is 2^32 + 8, so its low 32 bits give 8. An empty or missing member
// array gives no party.
TEST_F(LeagueSnapshotTest, LobbyGivesTheParty) {
    struct Case {
        const char* name;
        json lobby;
        std::optional<LobbySize> party;
    };
    const Case cases[] = {
        {"two of five",
         {{"members", json::array({1, 2})}, {"gameConfig", {{"maxLobbySize", 5}}}},
         LobbySize{2, 5}},
        {"no game config", {{"members", json::array({1, 2})}}, LobbySize{2, 5}},
        {"more members than the size",
         {{"members", json::array({1, 2, 3, 4, 5, 6})}, {"gameConfig", {{"maxLobbySize", 5}}}},
         LobbySize{6, 6}},
        {"a size that is no integer",
         {{"members", json::array({1})}, {"gameConfig", {{"maxLobbySize", "8"}}}},
         LobbySize{1, 5}},
        {"a negative size",
         {{"members", json::array({1})}, {"gameConfig", {{"maxLobbySize", -2}}}},
         LobbySize{1, 5}},
        {"a size beyond 32 bits keeps its low bits",
         {{"members", json::array({1})}, {"gameConfig", {{"maxLobbySize", 4294967304LL}}}},
         LobbySize{1, 8}},
        {"no members", {{"members", json::array()}}, std::nullopt},
        {"members not an array", {{"members", 3}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        local.set(lobby_path, c.lobby);
        const auto now = snapshot("Lobby");
        ASSERT_TRUE(now);
        EXPECT_EQ(now->party, c.party);
    }
    // A failed lobby read in Matchmaking, which reads the lobby only, still gives a snapshot, just
    // without a party.
    local.set_raw(lobby_path, "{}", 500);
    EXPECT_EQ(snapshot("Matchmaking")->party, std::nullopt) << "a failed lobby read";
}

// In champion select, the pick is the myTeam entry whose cellId is localPlayerCellId: 3 gives 157,
// named Yasuo.
TEST_F(LeagueSnapshotTest, ChampSelectGivesThePick) {
    LeagueNow expected = common("ChampSelect");
    expected.champion_id = 157;
    expected.champion = "Yasuo";
    EXPECT_EQ(snapshot("ChampSelect"), expected);

    // Not picked yet: no champion, and no name is looked up for it.
    local.set(champ_select_path, {{"localPlayerCellId", 3},
                                  {"myTeam", json::array({{{"cellId", 3}, {"championId", 0}}})}});
    // A fresh source with an empty cache, so the missing lookup comes from the 0 pick and not from
    // cached names. The one summary request counted is the first snapshot's.
    League fresh(endpoints());
    const auto now = fresh.fetch_league_now(processes);
    ASSERT_TRUE(now);
    EXPECT_EQ(now->champion_id, 0);
    EXPECT_EQ(now->champion, "");
    EXPECT_EQ(local.count(summary_path), 1u);
}

// With an empty description and short name, the queue falls back to gameMode. The user's team
// entry has no championId, so the pick comes from playerChampionSelections. The game time 754.9 is
// cut down to 754 s, and the history is never read in a game.
TEST_F(LeagueSnapshotTest, InGameWithTheLiveMatchData) {
    // The user's team entry has no champion yet; the selections have it.
    local.set(session_path,
              {{"gameData",
                {{"queue", {{"description", ""}, {"shortName", ""}, {"gameMode", "ARAM"}}},
                 {"teamOne", json::array({{{"puuid", "me-puuid"}}})},
                 {"playerChampionSelections",
                  json::array({{{"puuid", "x"}, {"championId", 1}},
                               {{"puuid", "me-puuid"}, {"championId", 157}}})}}}});
    LeagueNow expected = common("InProgress");
    expected.queue = "ARAM";
    expected.champion_id = 157;
    expected.champion = "Yasuo";
    expected.game_time = 754;
    expected.kda = Kda{4, 1, 6};
    EXPECT_EQ(snapshot("InProgress"), expected);
    EXPECT_EQ(local.count(history_path), 0u);
}

// When the live data fails in any of these ways, the snapshot still holds the session's champion,
// 103 Ahri. Without the live answers it has no game time and no score.
TEST_F(LeagueSnapshotTest, InGameWithoutTheLiveMatchData) {
    LeagueNow expected = common("InProgress");
    expected.champion_id = 103;
    expected.champion = "Ahri";

    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"the player list is not JSON", [&] { live.set_raw(players_path, "<html>"); }},
        {"the active player is not JSON", [&] { live.set_raw(active_path, ""); }},
        {"the live data is not up yet", [&] { live.server().stop(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case breaks one answer of otherwise working live data.
        serve_live_data();
        c.arrange();
        EXPECT_EQ(snapshot("InProgress"), expected);
    }
}

// The score is the player list entry whose name matches the active player, up to '#' and
// regardless of case. The riotIdGameName is tried first, then the summonerName, then the riotId.
// No match, or a list that is no array, gives no score but keeps the game time.
TEST_F(LeagueSnapshotTest, TheScoreBelongsToThePlayerNamedInTheLiveData) {
    struct Case {
        const char* name;
        json active;
        json players;
        std::optional<Kda> kda;
    };
    const Case cases[] = {
        {"summoner name when the riot id name is missing", "Name",
         json::array({{{"summonerName", "NAME#x"}, {"scores", {{"kills", 2}}}}}), Kda{2, 0, 0}},
        {"riot id last", "Name#EUW",
         json::array({{{"riotIdGameName", "x"},
                       {"summonerName", "y"},
                       {"riotId", "name#EUW"},
                       {"scores", {{"deaths", 3}}}}}),
         Kda{0, 3, 0}},
        {"nobody of that name", "Name", json::array({{{"riotIdGameName", "Other"}}}), std::nullopt},
        {"a player list that is no list", "Name", json::object(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        live.set(active_path, c.active);
        live.set(players_path, c.players);
        const auto now = snapshot("InProgress");
        ASSERT_TRUE(now);
        EXPECT_EQ(now->kda, c.kda);
        EXPECT_EQ(now->game_time, std::optional<std::uint64_t>(754));
    }
}

// The last game is the history entry with the largest creation time. On a tie it is the later one
// in the list. Its end is creation + duration × 1000 ms. A newest game shorter than 300 s gives no
// last game, even when an older one would count.
TEST_F(LeagueSnapshotTest, LastGameIsTheNewestThatCounted) {
    constexpr auto most = std::numeric_limits<std::int64_t>::max();
    struct Case {
        const char* name;
        json games;
        std::optional<LastGame> last;
    };
    const Case cases[] = {
        {"the newest by creation, not by position",
         json::array(
             {history_game(created + 5, 600, 103, false), history_game(created, 900, 99, true)}),
         LastGame{false, 7, 2, 9, "Ahri", created + 5 + 600'000}},
        {"of two created at once the later in the list",
         json::array(
             {history_game(created, 600, 103, false), history_game(created, 900, 99, true)}),
         LastGame{true, 7, 2, 9, "Lux", created + 900'000}},
        {"a newest game of 299 s hides older ones",
         json::array(
             {history_game(created - 10, 2000, 103, true), history_game(created, 299, 99, true)}),
         std::nullopt},
        {"300 s counts", json::array({history_game(created, 300, 99, true)}),
         LastGame{true, 7, 2, 9, "Lux", created + 300'000}},
        {"times beyond the range stay at its end",
         json::array({history_game(most - 5, 100'000'000'000'000'000, 99, true)}),
         LastGame{true, 7, 2, 9, "Lux", most}},
        {"a champion without a name", json::array({history_game(created, 600, 4242, true)}),
         LastGame{true, 7, 2, 9, "", created + 600'000}},
        {"a result that is not a boolean is a loss",
         json::array({{{"gameCreation", created},
                       {"gameDuration", 600},
                       {"participants", json::array({{{"stats", {{"win", "true"}}}}})}}}),
         LastGame{false, 0, 0, 0, "", created + 600'000}},
        {"no duration",
         json::array({{{"gameCreation", created}, {"participants", json::array({1})}}}),
         std::nullopt},
        {"no participants", json::array({{{"gameCreation", created}, {"gameDuration", 600}}}),
         std::nullopt},
        {"no games", json::array(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        local.set(history_path, history(c.games));
        const auto now = snapshot("EndOfGame");
        ASSERT_TRUE(now);
        EXPECT_EQ(now->last_game, c.last);
    }
}

// Without a "LeagueClientUx.exe" process there is no lockfile to read, so no snapshot and no
// request at all.
TEST_F(LeagueSnapshotTest, NoSnapshotWithoutAClientOrItsPhase) {
    ProcessList no_client;
    no_client.processes = {ProcessInfo{1, 0, "init", "/sbin/init", 0}};
    local.set(phase_path, "Lobby");
    EXPECT_EQ(league.fetch_league_now(no_client), std::nullopt);
    EXPECT_EQ(local.server().request_count(), 0u) << "no client, no request";

    // A phase answered with an error status ends the snapshot. Nothing after the phase is asked,
    // and no snapshot is returned.
    local.set_raw(phase_path, R"({"message":"not ready"})", 503);
    EXPECT_EQ(league.fetch_league_now(processes), std::nullopt);
    EXPECT_EQ(local.paths(), std::vector<std::string>{phase_path}) << "nothing after the phase";
}

// Every answer has a shape the reader does not expect: a queue that is text, a puuid that is a
// number, a region array, a tier that is a number, LP as text and history games as an array. Each
// field keeps its default, and an object for the phase gives the empty phase.
TEST_F(LeagueSnapshotTest, AnswersOfAnotherShapeLeaveTheirDefaults) {
    local.set(session_path, {{"gameData", {{"queue", "Ranked"}}}});
    local.set(summoner_path, {{"puuid", 5}, {"profileIconId", 1.5}, {"gameName", json::array()}});
    local.set(region_path, json::array({"EUW"}));
    local.set(ranked_path,
              {{"queueMap", {{"RANKED_SOLO_5x5", {{"tier", 3}, {"leaguePoints", "75"}}}}}});
    local.set(history_path, {{"games", json::array()}});
    local.set(phase_path, json{{"phase", "Lobby"}});
    const auto now = league.fetch_league_now(processes);
    ASSERT_TRUE(now);
    EXPECT_EQ(*now, LeagueNow{}) << "a phase that is no text is the empty phase";
}

// A failed summoner read leaves the riot id and icon empty and the puuid empty. The session's
// entry without a puuid then matches that empty puuid, so its champion 99 is taken as the user's.
TEST_F(LeagueSnapshotTest, WithoutTheSummonerNoTeamEntryIsTheUsers) {
    local.set_raw(summoner_path, "{}", 500);
    local.set(session_path,
              {{"gameData",
                {{"teamOne", json::array({{{"puuid", "someone"}, {"championId", 1}}})},
                 {"teamTwo", json::array({{{"championId", 99}}})}}}});
    const auto now = snapshot("EndOfGame");
    ASSERT_TRUE(now);
    EXPECT_EQ(now->riot_id, RiotId{});
    EXPECT_EQ(now->icon, 0);
    // The entry without a puuid has the empty one, like the user's unknown puuid.
    EXPECT_EQ(now->champion_id, 99);
}

// ---- the snapshot's budget ---------------------------------------------------------------------

TEST_F(LeagueSnapshotTest, AClientThatStallsAfterItsPhaseHoldsTheSnapshotOnlyForItsBudget) {
    // The client answers its phase and then nothing: every other request of the snapshot would
    // wait for the League client's whole time-out, one after another. A stalled request is
    // never answered, so the server notes its arrival here.
    std::mutex arrivals_mutex;
    // Stalled requests are recorded by the server only once it stops, so their arrival is noted
    // here through the hooks.
    std::vector<std::string> arrived;
    for (const char* path : {session_path, summoner_path, region_path, ranked_path, lobby_path,
                             history_path, summary_path}) {
        local.stall(path);
        // Each hook runs on the server's thread, so the list is guarded by the test's own mutex.
        local.on_request(path, [&arrivals_mutex, &arrived, path] {
            std::lock_guard lock(arrivals_mutex);
            arrived.emplace_back(path);
        });
    }
    // The budget is measured on the test's clock: the phase is answered with the budget all but
    // spent, however long it took here, and the stalled session spends the rest.
    testing::ManualClock clock;
    static constexpr auto budget = std::chrono::seconds(5);
    static constexpr auto left_for_the_session = std::chrono::milliseconds(1500);
    // The phase request moves the test clock 3.5 s of the 5 s budget.
    local.on_request(phase_path, [&clock] { clock.advance(budget - left_for_the_session); });
    // This replaces the loop's hook for the session, because the hooks are kept one per path. The
    // session still notes its arrival here, and it spends the last 1.5 s, so the budget is used up
    // exactly while the session stalls.
    local.on_request(session_path, [&clock, &arrivals_mutex, &arrived] {
        clock.advance(left_for_the_session);
        std::lock_guard lock(arrivals_mutex);
        arrived.emplace_back(session_path);
    });
    LeagueEndpoints bounded = endpoints();
    bounded.snapshot_budget = budget;
    bounded.clock = &clock;
    // Each request's own time-out, far beyond what is left of the budget: a request that waited
    // for it would show in the time the snapshot took, however busy the machine.
    bounded.timeout = std::chrono::seconds(60);
    League stalled(bounded);

    // Real elapsed time is measured on steady_clock, apart from the test clock that the budget is
    // kept on.
    const auto started = std::chrono::steady_clock::now();
    const auto now = snapshot_of(stalled, "Lobby");
    const auto took = std::chrono::steady_clock::now() - started;

    ASSERT_TRUE(now) << "the phase was answered";
    LeagueNow expected;
    expected.phase = "Lobby";
    // Only the phase made it into the snapshot. The stalled session added nothing.
    EXPECT_EQ(*now, expected) << "what was not answered in time is left out";
    // The stalled session is not in the server's record yet, because it is held until the server
    // stops.
    EXPECT_EQ(local.paths(), std::vector<std::string>{phase_path});
    std::lock_guard lock(arrivals_mutex);
    // Once the budget is spent during the session, the summoner, region, rank, lobby, history and
    // summary are never requested.
    EXPECT_EQ(arrived, std::vector<std::string>{session_path})
        << "nothing is asked once the budget is spent";
    // The 1.5 s left for the session, well below one request's own 60 s.
    EXPECT_LT(took, std::chrono::seconds(30));
}

// The budget runs out during one chosen request. That request's answer is still kept in the
// snapshot, and no later request is made. With no such request, the whole Lobby snapshot is read.
TEST_F(LeagueSnapshotTest, WhatIsAnsweredWithinTheBudgetStaysInTheSnapshot) {
    // The budget is measured on the injected clock; the fake client moves it as it answers.
    struct Case {
        const char* name;
        const char* spent_at;  // the request during which the budget runs out; none: never
        std::vector<std::string> asked;
        std::function<void(LeagueNow&)> answered;
    };
    const Case cases[] = {
        {"spent while the phase is read", phase_path, {phase_path}, [](LeagueNow&) {}},
        {"spent while the session is read",
         session_path,
         {phase_path, session_path},
         [](LeagueNow& now) { now.queue = "Ranked Solo/Duo"; }},
        {"spent while the rank is read",
         ranked_path,
         {phase_path, session_path, summoner_path, region_path, ranked_path},
         [this](LeagueNow& now) { now = common("Lobby"); }},
        {"never spent",
         nullptr,
         {phase_path, session_path, summoner_path, region_path, ranked_path, lobby_path,
          history_path, summary_path},
         [this](LeagueNow& now) {
             now = common("Lobby");
             now.party = LobbySize{3, 5};
             now.last_game = won_as_lux();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new clock and source for each case, so no case inherits time already spent.
        testing::ManualClock clock;
        LeagueEndpoints bounded = endpoints();
        bounded.snapshot_budget = std::chrono::seconds(5);
        bounded.clock = &clock;
        League measured(bounded);
        // The hooks of the case before (and its clock) go; the fixture's answers stay.
        for (const char* path : {phase_path, session_path, ranked_path}) {
            // Empty hooks replace the previous case's, which would otherwise advance a clock that
            // no longer exists.
            local.on_request(path, [] {});
        }
        if (c.spent_at != nullptr) {
            // Advancing the full 5 s inside the request spends the whole budget just as that
            // request is answered.
            local.on_request(c.spent_at, [&clock] { clock.advance(std::chrono::seconds(5)); });
        }
        // The server's record spans the whole test, so the paths this case asked are counted from
        // here.
        const std::size_t before = local.paths().size();

        const auto now = snapshot_of(measured, "Lobby");

        const std::vector<std::string> all = local.paths();
        EXPECT_EQ(
            std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()),
            c.asked);
        ASSERT_TRUE(now) << "the phase was answered, if only just in time";
        LeagueNow expected;
        expected.phase = "Lobby";
        // Each case adds to the bare "Lobby" snapshot only what its answered requests give. When
        // spent at the rank, the result equals common("Lobby"), because the phase, session,
        // summoner, region and rank all came back.
        c.answered(expected);
        EXPECT_EQ(*now, expected);
    }
}

}  // namespace
}  // namespace vantorel
