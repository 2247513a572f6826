// The League source's costs: what a League rule adds to an engine pass while no client runs,
// one snapshot against a client that answers every request after 20 ms, and how long a pass is
// held by a client that takes connections but never answers. The client is a local HTTPS
// server with the tests' throw-away certificate; Discord is the in-test socket peer.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "bench_fixtures.hpp"
#include "core/clock.hpp"
#include "core/refresh_flag.hpp"
#include "engine/engine.hpp"
#include "fakes/fake_discord_server.hpp"
#include "fakes/fake_sources.hpp"
#include "fakes/fixed_app_dirs.hpp"
#include "fakes/http_server.hpp"
#include "fakes/temp_dir.hpp"
#include "league/league_snapshot.hpp"

namespace {

using namespace vantorel;
using namespace std::chrono_literals;
using nlohmann::json;

constexpr const char* bench_app_id = "1234567890";
constexpr const char* password = "bench pw";

// 400 processes; with `client`, the League client among them, its lockfile in `folder`.
testing::FixedProcesses league_processes(bool client, const std::filesystem::path& folder) {
    testing::FixedProcesses table(400);
    if (client) {
        table.list().processes[200] = {201, 1, "LeagueClientUx.exe", folder / "LeagueClientUx.exe",
                                       1'700'000'000};
    }
    return table;
}

void write_lockfile(const std::filesystem::path& folder, int port) {
    std::ofstream(folder / "lockfile")
        << "LeagueClientUx:1:" << port << ':' << password << ":https\n";
}

// The League source as the program makes it, except that the file view it asks for the
// client's Windows folders is counted: every file discovery reads starts there.
LeagueEndpoints counted_endpoints(std::atomic<int>& views, std::string live_data) {
    LeagueEndpoints endpoints;
    endpoints.live_data = std::move(live_data);
    endpoints.view_of = [&views](const ProcessInfo&) {
        ++views;
        return WindowsFileView{};
    };
    return endpoints;
}

// An engine whose follow list is one League rule (or none) over a fallback status that stays
// the same from pass to pass.
struct LeagueEngine : testing::EngineSurroundings {
    LeagueEngine(const ProcessTable& table, LeagueSource& league, bool league_rule)
        : processes(table),
          engine(EngineParts{store, flag, shown, processes, idle,
                             ActivitySources{fakes.windows, fakes.tabs, fakes.address_bar,
                                             fakes.page_images, fakes.media, league, fakes.trakt},
                             discord.connector, discord.standing, clock}) {
        Settings settings = default_settings();
        settings.mode = "follow";
        settings.apps = {{bench_app_id, "Bench"}};
        settings.fallback = settings.status;
        settings.rules.clear();
        if (league_rule) {
            Rule rule;
            rule.id = "rule-league";
            rule.kind = "league";
            rule.on = true;
            rule.name = "League";
            rule.app_id = bench_app_id;
            settings.rules.push_back(rule);
        }
        testing::hold_settings(store, settings);
    }

    const ProcessTable& processes;
    testing::FakeSources fakes;
    PresenceEngine engine;
};

// One pass in which nothing changes, without a League rule (arg 0) and with one while no
// client runs (arg 1). Counts the file views asked for and the requests made: both stay 0.
void BM_EnginePassLeagueRuleWithoutClient(benchmark::State& state) {
    testing::TempDir folder;
    const testing::FixedProcesses table = league_processes(false, folder.path());
    testing::FakeHttpServer client(testing::FakeHttpServer::Scheme::https);
    client.start();
    write_lockfile(folder.path(), client.port());
    std::atomic<int> views{0};
    League league(counted_endpoints(views, client.base_url()));
    LeagueEngine bench(table, league, state.range(0) == 1);
    if (!bench.engine.run_pass(true)) state.SkipWithError("the first pass failed");

    for (auto _ : state) {
        if (!bench.engine.run_pass(false)) state.SkipWithError("a pass failed");
    }
    state.counters["file_views"] = views.load();
    state.counters["requests"] = static_cast<double>(client.request_count());
}
BENCHMARK(BM_EnginePassLeagueRuleWithoutClient)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A client in the lobby (arg 0: phase, session, summoner, region, ranked, lobby, match history)
// or in a game with the live match data (arg 1: phase, session, summoner, region, ranked, three
// live reads), each request answered after 20 ms. The champion names are fetched by the first
// snapshot only, before timing.
void BM_LeagueSnapshotSlowClient(benchmark::State& state) {
    const bool in_game = state.range(0) == 1;
    const auto answer_late = [](json body) {
        return [body = body.dump()](const httplib::Request&, httplib::Response& response) {
            std::this_thread::sleep_for(20ms);
            response.set_content(body, "application/json");
        };
    };
    testing::FakeHttpServer client(testing::FakeHttpServer::Scheme::https);
    testing::FakeHttpServer live(testing::FakeHttpServer::Scheme::https);
    auto& routes = client.routes();
    routes.Get("/lol-gameflow/v1/gameflow-phase", answer_late(in_game ? "InProgress" : "Lobby"));
    routes.Get(
        "/lol-gameflow/v1/session",
        answer_late({{"gameData",
                      {{"queue", {{"description", "Ranked Solo/Duo"}}},
                       {"teamOne", json::array({{{"puuid", "me"}, {"championId", 103}}})}}}}));
    routes.Get("/lol-summoner/v1/current-summoner",
               answer_late({{"puuid", "me"}, {"gameName", "Name"}, {"tagLine", "EUW"}}));
    routes.Get("/riotclient/region-locale", answer_late({{"region", "EUW"}}));
    routes.Get("/lol-ranked/v1/current-ranked-stats",
               answer_late({{"queueMap", {{"RANKED_SOLO_5x5", {{"tier", "GOLD"}}}}}}));
    routes.Get("/lol-lobby/v2/lobby", answer_late({{"members", json::array({1, 2})}}));
    routes.Get(
        "/lol-match-history/v1/products/lol/current-summoner/matches",
        answer_late({{"games",
                      {{"games", json::array({{{"gameCreation", 1'700'000'000'000},
                                               {"gameDuration", 1800},
                                               {"participants",
                                                json::array({{{"championId", 103}}})}}})}}}}));
    routes.Get("/lol-game-data/assets/v1/champion-summary.json",
               answer_late(json::array({{{"id", 103}, {"name", "Ahri"}}})));
    live.routes().Get("/liveclientdata/gamestats", answer_late({{"gameTime", 754.9}}));
    live.routes().Get("/liveclientdata/activeplayername", answer_late("Name#EUW"));
    live.routes().Get(
        "/liveclientdata/playerlist",
        answer_late(json::array({{{"riotIdGameName", "Name"}, {"scores", {{"kills", 1}}}}})));
    client.start();
    live.start();

    testing::TempDir folder;
    write_lockfile(folder.path(), client.port());
    const testing::FixedProcesses table = league_processes(true, folder.path());
    std::atomic<int> views{0};
    League league(counted_endpoints(views, live.base_url()));
    if (!league.fetch_league_now(table.list())) state.SkipWithError("no snapshot");
    const std::size_t before = client.request_count() + live.request_count();

    for (auto _ : state) {
        if (!league.fetch_league_now(table.list())) state.SkipWithError("no snapshot");
    }
    state.counters["requests_per_snapshot"] =
        static_cast<double>(client.request_count() + live.request_count() - before) /
        static_cast<double>(state.iterations());
}
BENCHMARK(BM_LeagueSnapshotSlowClient)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One engine pass while the client's local interface takes connections and never answers (arg
// 0), or answers only the phase ("EndOfGame") and then never again (arg 1: the longest road,
// every later request waiting out its 5 s). Real time, one pass each.
void BM_EnginePassHeldBySilentClient(benchmark::State& state) {
    const bool answers_phase = state.range(0) == 1;
    testing::FakeHttpServer client(testing::FakeHttpServer::Scheme::https);
    client.routes().Get(".*", [&](const httplib::Request& request, httplib::Response& response) {
        if (answers_phase && request.path == "/lol-gameflow/v1/gameflow-phase") {
            response.set_content(R"("EndOfGame")", "application/json");
            return;
        }
        client.hold_until_stopped();
    });
    client.start();
    testing::TempDir folder;
    write_lockfile(folder.path(), client.port());
    const testing::FixedProcesses table = league_processes(true, folder.path());
    std::atomic<int> views{0};
    League league(counted_endpoints(views, "https://127.0.0.1:1"));
    LeagueEngine bench(table, league, true);

    for (auto _ : state) {
        if (!bench.engine.run_pass(true)) state.SkipWithError("the pass failed");
    }
    // Held requests are recorded once the server lets them go.
    client.stop();
    state.counters["requests"] = static_cast<double>(client.request_count());
}
BENCHMARK(BM_EnginePassHeldBySilentClient)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

}  // namespace
