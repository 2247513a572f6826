// The Discord step's cost when nothing changed. BM_ActivityObject builds the activity object
// (goal: well under 50 µs). BM_UnchangedPass is the whole step of such a pass: it also checks
// the open connection, probes the nine other indices in their three places each (27 lstat
// calls, most of the time) and decides not to send; it must put no byte on the socket.

#include <benchmark/benchmark.h>

#include <memory>

#include "discord/activity.hpp"
#include "discord/discord_step.hpp"
#include "fakes/fake_discord_server.hpp"
#include "fakes/manual_clock.hpp"
#include "fakes/temp_dir.hpp"
#include "platform/linux/ipc_connector_linux.hpp"

namespace vantorel {
namespace {

class BenchProcessTable final : public ProcessTable {
  public:
    ProcessList list_processes() const override { return {}; }
    std::uint32_t current_pid() const override { return 1; }
};

class BenchStanding final : public ProcessStanding {
  public:
    bool runs_elevated(std::uint32_t) const override { return false; }
    bool in_other_session(std::uint32_t) const override { return false; }
};

Activity typical_activity() {
    Activity activity;
    activity.kind = ActivityKind::playing;
    activity.details = "Picking Ahri \u00B7 Ranked Solo/Duo";
    activity.state = "Gold II \u00B7 54 LP";
    activity.large_image = "https://ddragon.example.com/cdn/14.1.1/img/champion/Ahri.png";
    activity.large_text = "Ahri";
    activity.small_image = "https://ddragon.example.com/cdn/14.1.1/img/profileicon/29.png";
    activity.small_text = "Level 312";
    activity.buttons = {{"Match history", "https://www.example.com/summoner/euw/Player-EUW"},
                        {"Profile", "https://example.org/p/Player"}};
    activity.start = 1'700'000'000;
    activity.party = Party{2, 5};
    activity.app_id = "1045800378228281345";
    activity.label = "League";
    activity.rule_id = "ready-league";
    activity.source = "league";
    return activity;
}

void BM_ActivityObject(benchmark::State& state) {
    const Activity activity = typical_activity();
    for (auto _ : state) benchmark::DoNotOptimize(activity_object(activity));
}
BENCHMARK(BM_ActivityObject);

void BM_UnchangedPass(benchmark::State& state) {
    testing::TempDir runtime;
    testing::FakeDiscordServer discord(runtime.path() / "discord-ipc-0");
    LinuxIpcConnector connector([&](std::string_view name) -> std::optional<std::string> {
        if (name == "XDG_RUNTIME_DIR") return runtime.path().string();
        return std::nullopt;
    });
    BenchProcessTable processes;
    BenchStanding standing;
    testing::ManualClock clock;
    DiscordStep step(connector, processes, standing, clock);
    const Activity activity = typical_activity();
    const ProcessList none;
    step.run(activity, true, none);
    discord.settle();
    const std::size_t bytes = discord.bytes_received();

    for (auto _ : state) benchmark::DoNotOptimize(step.run(activity, false, none));

    discord.settle();
    if (discord.bytes_received() != bytes) state.SkipWithError("a pass that changed nothing sent");
}
BENCHMARK(BM_UnchangedPass)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vantorel
