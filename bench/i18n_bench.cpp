#include <benchmark/benchmark.h>

#include <string>

#include "core/unicode.hpp"
#include "i18n/translate.hpp"

namespace {

// The tooltip's longest table entry with its argument, as the snapshot publisher asks for it.
void BM_TranslateTableKeyCyrillic(benchmark::State& state) {
    vantorel::set_language("sr-cyrl");
    for (auto _ : state) {
        benchmark::DoNotOptimize(vantorel::translate(
            "Windows won't let us reach Discord ({name} has it{by}). Quit Discord fully and open "
            "it again, or run Vantorel as admin",
            {{"name", "Discord.exe"}, {"by", ", opened by Ana"}}));
    }
    vantorel::set_language("");
}
BENCHMARK(BM_TranslateTableKeyCyrillic);

// A text without an entry in English: the lookup by length and the copy only.
void BM_TranslateMissEnglish(benchmark::State& state) {
    vantorel::set_language("en");
    for (auto _ : state) {
        benchmark::DoNotOptimize(vantorel::translate("Something the table does not know"));
    }
    vantorel::set_language("");
}
BENCHMARK(BM_TranslateMissEnglish);

// The engine lower-cases every process name on every pass.
void BM_ToLowerProcessName(benchmark::State& state) {
    const std::string name = "LeagueClientUxRender.EXE";
    for (auto _ : state) benchmark::DoNotOptimize(vantorel::to_lower(name));
}
BENCHMARK(BM_ToLowerProcessName);

}  // namespace
