/*
 * Checks how movie actions move the stored title's position. A table of cases calls
 * apply_movie_action directly with a fixed now, and fixture tests send the same actions as
 * dispatcher commands, then read the reply and the saved settings. Each case reads the position as
 * now minus started while running, or paused_at minus started while paused, so every expectation
 * is written as the started and paused_at the action leaves. The dispatcher tests take now from
 * the fixture's manual clock and must call movie_set before movie_control, or there is no title to
 * act on.
 */
#include "commands/movie_commands.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "commands/commands_fixture.hpp"

namespace vantorel {
namespace {

using nlohmann::json;
using testing::CommandsFixture;

// A fixed instant, large enough that every now - n in the cases below stays above zero.
constexpr std::uint64_t now = 1'700'000'000;
// Checks that resume saturates instead of wrapping: largest - 10 plus a pause of 500 seconds stops
// at largest.
constexpr std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();

// A title of `length` seconds started at `started`, paused at `paused_at` (0: running).
MovieNow title(std::uint64_t length, std::uint64_t started, std::uint64_t paused_at,
               std::vector<Episode> next = {}) {
    MovieNow movie;
    movie.imdb = "tt0000001";
    // A non-empty queue makes the title a series, so expected values built with a queue carry the
    // same kind.
    movie.kind = next.empty() ? "movie" : "series";
    movie.title = "Title";
    movie.line = "S1 E1";
    movie.length = length;
    movie.started = started;
    movie.paused_at = paused_at;
    movie.next = std::move(next);
    movie.autoplay = true;
    return movie;
}

TEST(MovieActions, KeepThePositionRightForEveryAction) {
    // The first episode's name has blanks around it; the expected line below shows it trimmed and
    // joined after S1 E2.
    const std::vector<Episode> queue{{1, 2, "  The Second  "}, {1, 3, ""}};
    // After next, the first queued episode runs from now, unpaused, with only the rest of the
    // queue left and the length unchanged.
    MovieNow second = title(5400, now, 0, {{1, 3, ""}});
    second.line = "S1 E2 \u00b7 The Second";

    struct Case {
        const char* what;
        std::optional<MovieNow> before;
        const char* action;
        std::optional<std::uint64_t> seconds;
        std::optional<MovieNow> after;
    };
    // Worked examples: seeking 60 while paused at now - 500 gives started = now - 500 - 60 = now -
    // 560; resuming a pause taken at now - 500 adds 500 to started; seeking 600 with paused_at 100
    // would go below zero, so started stops at 0. Action names are matched exactly, so "Seek" does
    // nothing.
    const Case cases[] = {
        // seek: position `seconds`, at most the length, from the pause time while paused.
        {"seek into a running title", title(5400, now - 100, 0), "seek", 600,
         title(5400, now - 600, 0)},
        {"seek past the end stops at the end", title(5400, now - 100, 0), "seek", 9000,
         title(5400, now - 5400, 0)},
        {"seek without a position goes to the start", title(5400, now - 100, 0), "seek",
         std::nullopt, title(5400, now, 0)},
        {"seek in a title without length goes to the start", title(0, now - 100, 0), "seek", 600,
         title(0, now, 0)},
        {"seek in a paused title stays paused", title(5400, now - 1000, now - 500), "seek", 60,
         title(5400, now - 560, now - 500)},
        {"seek before 1970 stops at 0", title(5400, 10, 100), "seek", 600, title(5400, 0, 100)},
        // next: the queue moves on and runs from now; an empty queue ends the title.
        {"next takes the first queued episode", title(5400, now - 5000, now - 10, queue), "next",
         std::nullopt, second},
        {"next with an empty queue clears the title", title(5400, now - 100, 0), "next",
         std::nullopt, std::nullopt},
        // pause and resume.
        {"pause a running title", title(5400, now - 100, 0), "pause", std::nullopt,
         title(5400, now - 100, now)},
        {"pause again keeps the first pause", title(5400, now - 100, now - 50), "pause",
         std::nullopt, title(5400, now - 100, now - 50)},
        {"resume keeps the position", title(5400, now - 1000, now - 500), "resume", std::nullopt,
         title(5400, now - 500, 0)},
        {"resume a pause from the future adds nothing", title(5400, now - 1000, now + 500),
         "resume", std::nullopt, title(5400, now - 1000, 0)},
        {"resume a running title changes nothing", title(5400, now - 100, 0), "resume",
         std::nullopt, title(5400, now - 100, 0)},
        {"resume near the end of time stops there", title(5400, largest - 10, now - 500), "resume",
         std::nullopt, title(5400, largest, 0)},
        // restart: position 0, paused or not.
        {"restart a running title", title(5400, now - 100, 0), "restart", std::nullopt,
         title(5400, now, 0)},
        {"restart a paused title", title(5400, now - 1000, now - 500), "restart", std::nullopt,
         title(5400, now - 500, now - 500)},
        // Anything else, and no title at all, changes nothing.
        {"stop", title(5400, now - 100, 0), "stop", std::nullopt, title(5400, now - 100, 0)},
        {"Seek", title(5400, now - 100, 0), "Seek", 5, title(5400, now - 100, 0)},
        {"an empty action", title(5400, now - 100, 0), "", std::nullopt, title(5400, now - 100, 0)},
        {"pause without a title", std::nullopt, "pause", std::nullopt, std::nullopt},
        {"next without a title", std::nullopt, "next", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Copied because the table is const and apply_movie_action changes its argument in place,
        // possibly resetting it to nullopt.
        std::optional<MovieNow> movie = c.before;
        apply_movie_action(movie, c.action, c.seconds, now);
        // Comparing the optionals also covers the cases where the title must disappear or must
        // stay absent.
        EXPECT_EQ(movie, c.after);
    }
}

class MovieCommandsTest : public CommandsFixture {
  protected:
    std::uint64_t clock_now() const { return m_clock.unix_seconds(); }
    // Round-trips the title through movie_now_to_json so movie_set receives the same JSON shape
    // the page sends.
    json value(const MovieNow& movie) { return json::parse(movie_now_to_json(movie)); }
};

TEST_F(MovieCommandsTest, EveryActionIsSavedAndSentEvenWhenItChangesNothing) {
    // No title is set, so each action, known or not, leaves movie null; each call still raises one
    // event and writes the settings file.
    for (const char* action : {"pause", "Seek", "stop", ""}) {
        SCOPED_TRACE(action);
        const json reply = value_of("movie_control", json{{"action", action}});
        EXPECT_TRUE(reply["movie"].is_null());
    }
    EXPECT_EQ(m_fixture.events().size(), 4u);
    EXPECT_TRUE(std::filesystem::exists(m_fixture.settings_file()));
}

TEST_F(MovieCommandsTest, SeekPauseAndResumeThroughThePage) {
    const std::uint64_t start = clock_now();
    value_of("movie_set", json{{"movie", value(title(5400, start, 0))}});
    EXPECT_EQ(saved().movie, title(5400, start, 0));

    m_clock.advance(std::chrono::seconds(100));
    json reply = value_of("movie_control", json{{"action", "pause"}});
    EXPECT_EQ(reply["movie"]["pausedAt"], start + 100);

    // Paused at start + 100, seeking to 60 gives started = start + 100 - 60 = start + 40.
    reply = value_of("movie_control", json{{"action", "seek"}, {"seconds", 60}});
    EXPECT_EQ(reply["movie"]["started"], start + 40);

    m_clock.advance(std::chrono::seconds(1000));
    // The unknown argument is ignored. Resuming 1000 seconds later moves started forward by the
    // 1000 paused seconds, to start + 1040, which is the new now minus 60.
    reply = value_of("movie_control", json{{"action", "resume"}, {"unknown", true}});
    // Position 60 at the new now.
    EXPECT_EQ(reply["movie"]["started"], clock_now() - 60);
    EXPECT_EQ(reply["movie"]["pausedAt"], 0);
    EXPECT_EQ(saved().movie, title(5400, clock_now() - 60, 0));
}

TEST_F(MovieCommandsTest, NextWithAnEmptyQueueClearsTheTitle) {
    value_of("movie_set", json{{"movie", value(title(5400, clock_now(), 0))}});
    const json reply = value_of("movie_control", json{{"action", "next"}});
    EXPECT_TRUE(reply["movie"].is_null());
    EXPECT_FALSE(saved().movie);
}

}  // namespace
}  // namespace vantorel
