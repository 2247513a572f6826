// The engine's Trakt rule: what a whole engine pass costs with a Trakt rule on (the real Trakt
// source with a stored login, Trakt played by a local HTTP server reporting a movie) against the
// same pass with that rule off, and how many requests a pass makes while the source's 30-second
// cache is fresh (the goal: none). Discord is the in-test socket peer.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <optional>
#include <string>

#include "bench_fixtures.hpp"
#include "core/clock.hpp"
#include "core/refresh_flag.hpp"
#include "engine/engine.hpp"
#include "fakes/fake_discord_server.hpp"
#include "fakes/fake_sources.hpp"
#include "fakes/fixed_app_dirs.hpp"
#include "fakes/http_server.hpp"
#include "fakes/temp_dir.hpp"
#include "platform/linux/process_table_linux.hpp"
#include "trakt/trakt_service.hpp"

namespace {

using namespace vantorel;
using namespace std::chrono_literals;

struct TraktBench : testing::EngineSurroundings {
    explicit TraktBench(bool trakt_rule_on) {
        trakt_server.routes().Get("/users/me/watching",
                                  [](const httplib::Request&, httplib::Response& response) {
                                      response.set_content(
                                          R"({"type":"movie","started_at":"2024-01-15T20:30:00Z",
                    "expires_at":"2100-01-01T00:00:00Z",
                    "movie":{"title":"Inception","year":2010,"ids":{"imdb":"tt1375666"}}})",
                                          "application/json");
                                  });
        trakt_server.start();

        Settings settings = default_settings();
        settings.mode = "follow";
        settings.apps = {{"1234567890", "Bench"}};
        settings.fallback = settings.status;
        settings.trakt_id = "client-id";
        settings.trakt_secret = "client-secret";
        Rule trakt_rule;
        trakt_rule.id = "rule-trakt";
        trakt_rule.kind = "trakt";
        trakt_rule.on = trakt_rule_on;
        trakt_rule.name = "Trakt";
        settings.rules = {trakt_rule};
        testing::hold_settings(store, settings);
        const auto far = static_cast<std::uint64_t>(std::time(nullptr)) + 90 * 86400;
        std::ofstream(config.path() / "trakt.json")
            << tokens_to_json(Tokens{"access", "refresh", far});
    }

    testing::FakeHttpServer trakt_server;
    testing::FixedProcesses processes{50};
    TraktService trakt{store, dirs, clock,
                       TraktOptions{trakt_server.base_url(), "Vantorel", trakt_timeout}};
    testing::FakeSources fakes;
    PresenceEngine engine{
        EngineParts{store, flag, shown, processes, idle,
                    ActivitySources{fakes.windows, fakes.tabs, fakes.address_bar, fakes.page_images,
                                    fakes.media, fakes.league, trakt},
                    discord.connector, discord.standing, clock}};
};

// A pass in which nothing changed: arg 0 with the Trakt rule off (the fallback status shows),
// arg 1 with it on (Trakt's movie shows, answered from the fresh cache).
void BM_EnginePassTraktRule(benchmark::State& state) {
    const bool trakt_rule_on = state.range(0) == 1;
    TraktBench bench(trakt_rule_on);
    // The first pass sends the activity and, with the rule on, fills the cache.
    if (!bench.engine.run_pass(true)) state.SkipWithError("the first pass failed");
    const std::size_t requests_before = bench.trakt_server.request_count();
    if (trakt_rule_on && requests_before != 1) state.SkipWithError("the first pass did not ask");

    std::int64_t passes = 0;
    const auto began = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!bench.engine.run_pass(false)) state.SkipWithError("a pass failed");
        ++passes;
    }
    if (std::chrono::steady_clock::now() - began >= trakt_watching_cache_age) {
        state.SkipWithError("ran past the cache's age: the request count would not be steady");
    }
    state.counters["trakt_requests_per_pass"] =
        static_cast<double>(bench.trakt_server.request_count() - requests_before) /
        static_cast<double>(std::max<std::int64_t>(passes, 1));
}
BENCHMARK(BM_EnginePassTraktRule)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
