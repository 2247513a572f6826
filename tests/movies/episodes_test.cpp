#include "movies/episodes.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace vantorel {
namespace {

MovieNow running_show() {
    MovieNow movie;
    movie.imdb = "tt0903747";
    movie.kind = "series";
    movie.title = "Breaking Bad";
    movie.line = "S1 E1 \u00b7 Pilot";
    movie.year = "2008";
    movie.poster = "https://posters.example/bb.jpg";
    movie.length = 2700;
    movie.started = 1000;
    movie.paused_at = 1500;
    movie.autoplay = true;
    return movie;
}

struct LineCase {
    const char* what;
    Episode episode;
    std::string line;
};

TEST(AdvanceEpisode, WritesTheEpisodeLineAsShown) {
    const LineCase cases[] = {
        {"name trimmed of spaces", {1, 10, "  Ozymandias  "}, "S1 E10 \u00b7 Ozymandias"},
        {"no name", {2, 5, ""}, "S2 E5"},
        {"name of only white space", {2, 5, " \t\u00a0 "}, "S2 E5"},
        {"no leading zeros", {0, 0, "Special"}, "S0 E0 \u00b7 Special"},
        {"largest numbers", {4294967295u, 4294967295u, "x"}, "S4294967295 E4294967295 \u00b7 x"},
        {"name kept as written inside", {3, 7, "One  Minute"}, "S3 E7 \u00b7 One  Minute"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        MovieNow movie = running_show();
        movie.next = {test.episode};
        ASSERT_TRUE(advance_episode(movie, 3700));
        EXPECT_EQ(movie.line, test.line);
    }
}

TEST(AdvanceEpisode, StartsTheFirstQueuedEpisodeAndKeepsEverythingElse) {
    MovieNow movie = running_show();
    movie.next = {{1, 2, "Cat's in the Bag"}, {1, 3, "And the Bag's in the River"}};

    ASSERT_TRUE(advance_episode(movie, 3700));

    MovieNow expected = running_show();
    expected.line = "S1 E2 \u00b7 Cat's in the Bag";
    expected.started = 3700;
    expected.paused_at = 0;
    expected.next = {{1, 3, "And the Bag's in the River"}};
    EXPECT_EQ(movie, expected);
}

TEST(AdvanceEpisode, EmptyQueueChangesNothing) {
    MovieNow movie = running_show();
    const MovieNow before = movie;
    EXPECT_FALSE(advance_episode(movie, 99999));
    EXPECT_EQ(movie, before);
}

}  // namespace
}  // namespace vantorel
