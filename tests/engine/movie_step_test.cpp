/*
 * Checks the movie timer in two layers. step_movie is a pure decision: given the current movie and
 * a time, it returns nothing when no write is due, or a change that moves to a later queued
 * episode or clears the movie. run_movie_step applies that decision through a real SettingsStore
 * over a temporary folder. The checks compare the pass's Settings copy, the refresh flag, the
 * emitted JSON events and settings.json on disk. They also cover that a user edit made between the
 * pass's read and its write is kept, and how a failed write is handled.
 */
#include "engine/movie_step.hpp"
#include "fakes/fixed_app_dirs.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/refresh_flag.hpp"
#include "fakes/file_size_limit_linux.hpp"
#include "fakes/temp_dir.hpp"
#include "platform/app_dirs.hpp"

namespace vantorel {
namespace {

// The largest time, used to make sure end and grace sums near it do not wrap.
constexpr std::uint64_t max_time = UINT64_MAX;

// Builds the same series episode each time, varying only start, length, queue and autoplay. Per
// the cases below, a length of 0 means the movie never ends.
MovieNow show(std::uint64_t started, std::uint64_t length, std::vector<Episode> next = {},
              bool autoplay = true) {
    MovieNow movie;
    movie.imdb = "tt0903747";
    movie.kind = "series";
    movie.title = "Breaking Bad";
    movie.line = "S1 E1 \u00b7 Pilot";
    movie.length = length;
    movie.started = started;
    movie.next = std::move(next);
    movie.autoplay = autoplay;
    return movie;
}

// The movie step_movie is expected to produce after advancing. It has the new line, a start at the
// previous end, paused_at set to 0 and the shortened queue.
MovieNow moved_on(MovieNow movie, std::string line, std::uint64_t started,
                  std::vector<Episode> next) {
    movie.line = std::move(line);
    movie.started = started;
    movie.paused_at = 0;
    movie.next = std::move(next);
    return movie;
}

// The second queued episode has no title, so its line is just "S1 E3" with no separator.
const std::vector<Episode> three_queued = {
    {1, 2, "Cat's in the Bag"}, {1, 3, ""}, {1, 4, "Cancer Man"}};

struct StepCase {
    const char* what;
    std::optional<MovieNow> movie;
    std::uint64_t now;
    std::optional<MovieChange> expected;
};

// With start 1000 and length 100 the episode ends at 1100. Without autoplay it is cleared 120 s
// later, at 1220. With autoplay at 1250, episode 2 ran 1100 to 1200 and episode 3 started at 1200.
// The three-item queue ends at 1400, so clearing comes at 1520 and not at 1519.
TEST(MovieTimer, StepsEndedItemsAsTheTimerShould) {
    MovieNow paused = show(1000, 100, three_queued);
    paused.paused_at = 1050;
    const StepCase cases[] = {
        {"no movie", std::nullopt, 5000, std::nullopt},
        {"no length never ends", show(1000, 0), 99999999, std::nullopt},
        {"paused never ends", paused, 99999999, std::nullopt},
        {"still running", show(1000, 100, three_queued), 1099, std::nullopt},
        {"no autoplay, ended 60 s ago, kept", show(1000, 100, three_queued, false), 1160,
         std::nullopt},
        {"no autoplay, cleared 120 s after its end", show(1000, 100, three_queued, false), 1220,
         MovieChange{std::nullopt}},
        {"autoplay, empty queue, within the grace period", show(1000, 100), 1219, std::nullopt},
        {"autoplay starts the next episode at the old end", show(1000, 100, three_queued), 1110,
         MovieChange{moved_on(show(1000, 100), "S1 E2 \u00b7 Cat's in the Bag", 1100,
                              {three_queued[1], three_queued[2]})}},
        {"autoplay catches up over several episodes", show(1000, 100, three_queued), 1250,
         MovieChange{moved_on(show(1000, 100), "S1 E3", 1200, {three_queued[2]})}},
        {"queue ran out long ago: cleared in the same pass", show(1000, 100, three_queued),
         1000 + 4 * 100 + 120, MovieChange{std::nullopt}},
        {"queue ran out less than 120 s ago: nothing written", show(1000, 100, three_queued),
         1000 + 4 * 100 + 119, std::nullopt},
        // Sums that would wrap past the largest time must never make a movie end early.
        {"end beyond the largest time never comes", show(max_time - 10, 100), 2'000'000'000,
         std::nullopt},
        {"grace beyond the largest time never runs out", show(max_time - 160, 100, {}, false),
         max_time - 1, std::nullopt},
        {"episode starting near the largest time keeps running",
         show(max_time - 150, 100, three_queued), max_time - 1,
         MovieChange{moved_on(show(max_time - 150, 100), "S1 E2 \u00b7 Cat's in the Bag",
                              max_time - 50, {three_queued[1], three_queued[2]})}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        EXPECT_EQ(step_movie(test.movie, test.now), test.expected);
    }
}

// A real settings store over a temporary configuration folder.
class MovieStepStore : public ::testing::Test {
  protected:
    // The store is declared after dirs, flag and emitted because it is built from them. Its first
    // hook appends each emitted settings JSON; the other two hooks are empty.
    MovieStepStore()
        : dirs(folder.path()),
          store(
              dirs, flag,
              SettingsHooks{[this](const std::string& json) { emitted.push_back(json); }, {}, {}}) {
    }

    // Writes the movie through the store, then clears emitted so later checks count only what the
    // step emits. The stored settings are returned as the pass's copy.
    Settings start_movie(const MovieNow& movie) {
        Result<Settings> stored = store.update_settings([&](Settings& s) { s.movie = movie; });
        EXPECT_TRUE(stored.has_value());
        emitted.clear();
        return stored.value_or(Settings{});
    }

    // Reads settings.json directly, so the checks see what was saved rather than the store's
    // memory.
    nlohmann::json movie_on_disk() {
        std::ifstream file(folder.path() / "settings.json");
        return nlohmann::json::parse(file).at("movie");
    }

    testing::TempDir folder;
    testing::FixedAppDirs dirs;
    RefreshFlag flag;
    std::vector<std::string> emitted;
    SettingsStore store;
};

// The theme edit exists only in the pass's copy. After a write the pass equals the store's
// settings, so the pass continues from what was stored and that edit is gone. The flag is drained
// first so its later true comes from the step.
TEST_F(MovieStepStore, WritesTheChangeAndGoesOnWithTheStoredSettings) {
    struct Case {
        const char* what;
        std::uint64_t now;
        nlohmann::json expected_movie;  // null, or the expected line
    };
    const Case cases[] = {
        {"next episode", 1110, "S1 E2 \u00b7 Cat's in the Bag"},
        {"cleared", 1000 + 4 * 100 + 120, nullptr},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        Settings pass = start_movie(show(1000, 100, three_queued));
        pass.theme = "changed only in the pass's copy";
        flag.take();

        EXPECT_EQ(run_movie_step(pass, store, test.now), MovieStepOutcome::written);

        EXPECT_EQ(pass, store.current_settings());
        EXPECT_TRUE(flag.take());
        ASSERT_EQ(emitted.size(), 1u);
        const nlohmann::json event_movie = nlohmann::json::parse(emitted[0]).at("movie");
        const nlohmann::json disk_movie = movie_on_disk();
        if (test.expected_movie.is_null()) {
            EXPECT_FALSE(pass.movie.has_value());
            EXPECT_TRUE(event_movie.is_null());
            EXPECT_TRUE(disk_movie.is_null());
        } else {
            ASSERT_TRUE(pass.movie.has_value());
            EXPECT_EQ(pass.movie->line, test.expected_movie);
            EXPECT_EQ(event_movie.at("line"), test.expected_movie);
            EXPECT_EQ(disk_movie.at("line"), test.expected_movie);
        }
    }
}

// Each case edits the movie through a separate update after the pass read it, then steps at 1110,
// when advancing would be due. The step must report superseded, leave the user's movie in memory
// and on disk, and refresh the pass to it.
TEST_F(MovieStepStore, NeverUndoesAChangeTheUserMadeDuringThePass) {
    struct Case {
        const char* what;
        std::function<void(std::optional<MovieNow>&)> user_change;
    };
    const Case cases[] = {
        {"stop", [](std::optional<MovieNow>& movie) { movie.reset(); }},
        {"pause", [](std::optional<MovieNow>& movie) { movie->paused_at = 1105; }},
        {"seek", [](std::optional<MovieNow>& movie) { movie->started = 1090; }},
        {"another title", [](std::optional<MovieNow>& movie) { movie = show(1100, 7200); }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        Settings pass = start_movie(show(1000, 100, three_queued));
        Result<Settings> users =
            store.update_settings([&](Settings& s) { test.user_change(s.movie); });
        ASSERT_TRUE(users.has_value());

        EXPECT_EQ(run_movie_step(pass, store, 1110), MovieStepOutcome::superseded);

        EXPECT_EQ(store.current_settings().movie, users->movie);
        EXPECT_EQ(movie_on_disk().is_null(), !users->movie.has_value());
        EXPECT_EQ(pass.movie, users->movie);
    }
}

// The file size limit only lasts inside the lambda, so just the step's save fails. Afterwards the
// pass is unchanged, nothing is emitted and disk still shows start 1000.
TEST_F(MovieStepStore, PassKeepsItsCopyWhenTheWriteFails) {
    Settings pass = start_movie(show(1000, 100, three_queued));
    const Settings before = pass;
    const MovieStepOutcome outcome = [&] {
        testing::FileSizeLimit disk_full(100);
        return run_movie_step(pass, store, 1110);
    }();
    EXPECT_EQ(outcome, MovieStepOutcome::write_failed);

    EXPECT_EQ(pass, before);
    EXPECT_TRUE(emitted.empty());
    EXPECT_EQ(movie_on_disk().at("started"), 1000);
    // The store keeps the change in memory and saves it at the next reading it can.
    const Settings next = store.current_settings();
    ASSERT_TRUE(next.movie.has_value());
    EXPECT_EQ(next.movie->started, 1100u);
    EXPECT_EQ(movie_on_disk().at("started"), 1100);
    EXPECT_EQ(emitted.size(), 1u);
}

// At 1050 the episode is still running, so no flag is raised, no event is emitted and the file's
// write time stays the same.
TEST_F(MovieStepStore, NothingDueWritesNothing) {
    Settings pass = start_movie(show(1000, 100, three_queued));
    const auto written_at = std::filesystem::last_write_time(folder.path() / "settings.json");
    flag.take();

    EXPECT_EQ(run_movie_step(pass, store, 1050), MovieStepOutcome::unchanged);

    EXPECT_FALSE(flag.take());
    EXPECT_TRUE(emitted.empty());
    EXPECT_EQ(std::filesystem::last_write_time(folder.path() / "settings.json"), written_at);
}

}  // namespace
}  // namespace vantorel
