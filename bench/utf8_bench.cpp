/*
 * Times utf8::is_valid on about 64 KiB of multi-byte text, reported as bytes per second.
 */
#include "core/utf8.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void BM_Utf8Validate(benchmark::State& state) {
    // Whole phrases are appended, so the text ends at or just past 64 KiB.
    std::string text;
    while (text.size() < 64 * 1024) text += "Gledam film — Čovek koji je znao previše ";
    for (auto _ : state) benchmark::DoNotOptimize(vantorel::utf8::is_valid(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Utf8Validate);

}  // namespace
