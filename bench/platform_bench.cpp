#include <benchmark/benchmark.h>

#include "platform/linux/process_table_linux.hpp"

namespace {

// One full reading of this machine's /proc, as every engine pass and open_apps call makes.
void BM_ListProcesses(benchmark::State& state) {
    vantorel::LinuxProcessTable table;
    std::size_t processes = 0;
    for (auto _ : state) {
        auto list = table.list_processes();
        processes = list.processes.size();
        benchmark::DoNotOptimize(list);
    }
    state.counters["processes"] = static_cast<double>(processes);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * processes));
}
BENCHMARK(BM_ListProcesses)->Unit(benchmark::kMicrosecond);

}  // namespace
