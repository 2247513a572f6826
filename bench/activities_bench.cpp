// One choice of the follow list: the 18 ready-made rules, every one switched on, asked in
// order against a table of 400 processes and 60 windows (fakes), as one engine pass does it.
// Nothing matches until the last rule, so every rule is asked. Goal: median at most 200 µs.

#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "core/clock.hpp"
#include "engine/rule_matching.hpp"
#include "engine/status_activity.hpp"
#include "fakes/fake_sources.hpp"
#include "settings/settings.hpp"

namespace vantorel {
namespace {

struct Desk {
    Desk() {
        settings = default_settings();
        for (Rule& rule : settings.rules) rule.on = true;
        settings.fallback = "mine-chilling";

        const char* common[] = {"systemd", "bash", "Xorg",        "pipewire",    "firefox",
                                "chrome",  "sshd", "dbus-daemon", "kworker/0:1", "Discord"};
        for (std::uint32_t pid = 1; pid <= 400; ++pid) {
            std::string name = pid <= 10 ? common[pid - 1] : "worker-" + std::to_string(pid);
            processes.processes.push_back({pid, 1, std::move(name), {}, 1'699'000'000 + pid});
        }
        // The last ready-made rule's program (OBS Studio) runs, on Linux without ".exe".
        processes.processes.back().name = "obs64";

        for (std::uint32_t i = 0; i < 60; ++i) {
            sources.windows.windows.push_back(
                {"Window number " + std::to_string(i) + " \u2014 Some Application", i + 1,
                 5 + i * 6});
        }
        sources.windows.windows.back().pid = 400;
        for (int i = 0; i < 12; ++i) {
            sources.tabs.tabs.push_back({"Mozilla Firefox",
                                         "Reading article " + std::to_string(i) + " - News", "",
                                         static_cast<WindowHandle>(i + 1)});
        }
        sources.media.sessions = {{"Spotify", "Song", "Band", "Album", false, 10, 200},
                                  {"VLC", "Film", "", "", false, 100, 5000}};
    }

    Settings settings;
    ProcessList processes;
    testing::FakeSources sources;
    StartTimes start_times;
    PhaseTimer phase_timer;
    SystemClock clock;
};

std::optional<Activity> choose(Desk& desk, const ActivitySources& bundle) {
    MatchContext context(desk.settings, desk.processes, bundle, desk.start_times, desk.phase_timer,
                         desk.clock);
    for (const Rule& rule : desk.settings.rules) {
        if (!rule.on) continue;
        if (auto activity = rule_activity(context, rule)) return activity;
    }
    return custom_activity(desk.settings, desk.settings.fallback, "When nothing matches",
                           desk.start_times, desk.clock);
}

void BM_FollowListChoice(benchmark::State& state) {
    Desk desk;
    const ActivitySources bundle = desk.sources.bundle();
    const auto first = choose(desk, bundle);
    if (!first || first->rule_id != "ready-obs") {
        state.SkipWithError("the last rule should have matched");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(choose(desk, bundle));
    }
}
BENCHMARK(BM_FollowListChoice)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vantorel
