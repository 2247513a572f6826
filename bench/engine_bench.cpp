// The presence engine's steady state: what a whole pass costs when nothing changes, and what
// the engine thread costs while the program sits idle (the Discord step alone is in
// discord_bench.cpp). Discord is the in-test socket peer, the settings a real settings.json in a
// temporary folder.

#include <benchmark/benchmark.h>
#include <pthread.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench_fixtures.hpp"
#include "core/clock.hpp"
#include "core/refresh_flag.hpp"
#include "engine/engine.hpp"
#include "fakes/fake_discord_server.hpp"
#include "fakes/fake_sources.hpp"
#include "fakes/fixed_app_dirs.hpp"
#include "fakes/temp_dir.hpp"
#include "platform/linux/ipc_connector_linux.hpp"
#include "platform/linux/process_table_linux.hpp"

namespace {

using namespace vantorel;
using namespace std::chrono_literals;

constexpr const char* bench_app_id = "1234567890";

// Everything an engine needs, with the ready-made settings following the catalogue's rules and
// falling back to a status that stays the same from pass to pass.
struct EngineBench : testing::EngineSurroundings {
    explicit EngineBench(const ProcessTable& table) : processes(table) {
        for (std::uint32_t i = 1; i <= 60; ++i) {
            sources.windows.windows.push_back(
                {"Window number " + std::to_string(i) + " \u2014 Some App", i, i});
        }
        Settings settings = default_settings();
        settings.apps = {{bench_app_id, "Bench"}};
        settings.fallback = settings.status;
        testing::hold_settings(store, settings);
    }

    const ProcessTable& processes;
    // 60 windows (filled in by the constructor); every other source has nothing.
    testing::FakeSources sources;
    PresenceEngine engine{EngineParts{store, flag, shown, processes, idle, sources.bundle(),
                                      discord.connector, discord.standing, clock}};
};

// One timed pass in which nothing changed, over the 18 ready-made rules: with a fixed table of
// 400 processes (arg 0) or this machine's /proc (arg 1).
void BM_EnginePassNothingChanging(benchmark::State& state) {
    testing::FixedProcesses fixed(400);
    LinuxProcessTable real;
    const ProcessTable& table =
        state.range(0) == 0 ? static_cast<const ProcessTable&>(fixed) : real;
    EngineBench bench(table);
    if (!bench.engine.run_pass(true)) state.SkipWithError("the first pass failed");
    bench.discord.server.settle();
    const std::size_t bytes = bench.discord.server.bytes_received();

    for (auto _ : state) {
        if (!bench.engine.run_pass(false)) state.SkipWithError("a pass failed");
    }

    bench.discord.server.settle();
    if (bench.discord.server.bytes_received() != bytes) {
        state.SkipWithError("a pass that changed nothing sent");
    }
}
BENCHMARK(BM_EnginePassNothingChanging)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

double thread_cpu_seconds(std::thread& thread) {
    clockid_t clock_id;
    if (::pthread_getcpuclockid(thread.native_handle(), &clock_id) != 0) return -1;
    timespec spent{};
    if (::clock_gettime(clock_id, &spent) != 0) return -1;
    return static_cast<double>(spent.tv_sec) + static_cast<double>(spent.tv_nsec) / 1e9;
}

// The engine thread of an idle program: the real tick loop on the system clock, this machine's
// /proc, Discord showing an activity that does not change. Reports the thread's CPU time as a
// share of one core over the run; VANTOREL_IDLE_SECONDS sets the length (10 s unless set;
// bench/engine_idle_cpu.sh runs it for a minute).
void BM_IdleEngineThreadCpu(benchmark::State& state) {
    const char* configured = std::getenv("VANTOREL_IDLE_SECONDS");
    const auto seconds = std::chrono::seconds(configured ? std::atoll(configured) : 10);
    LinuxProcessTable table;
    EngineBench bench(table);
    double cpu_seconds = 0;
    double wall_seconds = 0;

    for (auto _ : state) {
        std::stop_source stop;
        std::thread engine_thread([&] { bench.engine.run_ticks(stop.get_token()); });
        const auto began = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(seconds);
        cpu_seconds = thread_cpu_seconds(engine_thread);
        wall_seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        stop.request_stop();
        engine_thread.join();
    }

    bench.discord.server.settle();
    state.counters["cpu_ms"] = cpu_seconds * 1000;
    state.counters["cpu_percent_of_core"] = 100 * cpu_seconds / wall_seconds;
    state.counters["sent"] = static_cast<double>(bench.discord.server.activities().size());
}
BENCHMARK(BM_IdleEngineThreadCpu)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
