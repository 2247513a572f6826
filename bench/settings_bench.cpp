// Reading and writing settings.json, against a plain JSON parse of the same text, and the cost
// of one update_settings on the default settings.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>

#include "core/refresh_flag.hpp"
#include "settings/settings_json.hpp"
#include "settings/settings_reader.hpp"
#include "settings/settings_store.hpp"

namespace {

using namespace vantorel;

std::string numbered(std::string_view prefix, int number) {
    std::string text(prefix);
    text += std::to_string(number);
    return text;
}

// The defaults, or the defaults grown to 1,000 statuses and 1,000 rules.
Settings sample(bool large) {
    Settings settings = default_settings();
    if (!large) return settings;
    const Settings catalogue = default_settings();
    settings.statuses.clear();
    settings.rules.clear();
    for (int i = 0; i < 1000; ++i) {
        Status status = catalogue.statuses[static_cast<std::size_t>(i) % catalogue.statuses.size()];
        status.id = numbered("mine-", i);
        status.name += numbered(" ", i);
        settings.statuses.push_back(std::move(status));
        Rule rule = catalogue.rules[static_cast<std::size_t>(i) % catalogue.rules.size()];
        rule.id = numbered("rule-", i);
        rule.status = numbered("mine-", i);
        settings.rules.push_back(std::move(rule));
    }
    return settings;
}

void read_settings_text(benchmark::State& state) {
    const std::string text = settings_to_pretty_json(sample(state.range(0) != 0));
    for (auto _ : state) {
        Result<Settings> settings = parse_settings(text);
        benchmark::DoNotOptimize(settings);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(read_settings_text)->ArgName("large")->Arg(0)->Arg(1);

void plain_json_parse(benchmark::State& state) {
    const std::string text = settings_to_pretty_json(sample(state.range(0) != 0));
    for (auto _ : state) {
        nlohmann::json value = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(plain_json_parse)->ArgName("large")->Arg(0)->Arg(1);

void read_settings_value(benchmark::State& state) {
    const nlohmann::json value =
        nlohmann::json::parse(settings_to_json(sample(state.range(0) != 0)));
    for (auto _ : state) {
        Result<Settings> settings = settings_from_value(value);
        benchmark::DoNotOptimize(settings);
    }
}
BENCHMARK(read_settings_value)->ArgName("large")->Arg(0)->Arg(1);

void write_settings_pretty(benchmark::State& state) {
    const Settings settings = sample(state.range(0) != 0);
    for (auto _ : state) {
        std::string text = settings_to_pretty_json(settings);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(write_settings_pretty)->ArgName("large")->Arg(0)->Arg(1);

void write_settings_compact(benchmark::State& state) {
    const Settings settings = sample(state.range(0) != 0);
    for (auto _ : state) {
        std::string text = settings_to_json(settings);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(write_settings_compact)->ArgName("large")->Arg(0)->Arg(1);

// A configuration folder of its own, under /dev/shm when `in_memory` (so only the program's own
// work is timed, not the disk's file system) or else under the temporary folder.
class TempConfig final : public AppDirs {
  public:
    explicit TempConfig(bool in_memory) {
        std::filesystem::path base = std::filesystem::temp_directory_path();
        if (in_memory && std::filesystem::is_directory("/dev/shm")) base = "/dev/shm";
        m_folder =
            base / ("vantorel-settings-bench-" +
                    std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    }
    ~TempConfig() override {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    Result<std::filesystem::path> config_dir() const override { return m_folder; }

  private:
    std::filesystem::path m_folder;
};

// One change of the default settings through the store: apply, write a temporary file, move
// it over settings.json, announce. The goal is under 1 ms without the disk flush (flush:0) on
// a file system in memory (memory:1); the other rows show what the disk adds: a replacing
// rename on ext4 writes the new file's data out by itself.
void update_default_settings(benchmark::State& state) {
    TempConfig dirs(state.range(1) != 0);
    RefreshFlag flag;
    SettingsHooks hooks;
    hooks.emit_settings = [](const std::string& json) { benchmark::DoNotOptimize(json.size()); };
    SettingsStore store(dirs, flag, hooks, SettingsStoreOptions{state.range(0) != 0});
    std::uint64_t tick = 0;
    for (auto _ : state) {
        Result<Settings> updated =
            store.update_settings([&](Settings& settings) { settings.paused_until = ++tick; });
        if (!updated) state.SkipWithError(updated.error().message.c_str());
        benchmark::DoNotOptimize(updated);
    }
}
BENCHMARK(update_default_settings)
    ->ArgNames({"flush", "memory"})
    ->Args({0, 1})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
