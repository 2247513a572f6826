// Trakt's "watching now" answer read into what the engine and the page show.

#include "trakt/watching.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "trakt/trakt_printers.hpp"

namespace vantorel {
namespace {

using nlohmann::json;

// Separator placed between the "S<season> E<number>" code and the episode title in `line`.
constexpr const char* dot = " \u00B7 ";
// Seconds since the Unix epoch for the answers' `started_at` and `expires_at`, which every
// expected value shares.
constexpr std::uint64_t started = 1705350600;  // 2024-01-15T20:30:00Z
constexpr std::uint64_t ends = 1705357800;     // 2024-01-15T22:30:00Z

json movie_answer() {
    return json::parse(R"({
        "expires_at": "2024-01-15T22:30:00.000Z",
        "started_at": "2024-01-15T20:30:00.000Z",
        "action": "scrobble",
        "type": "movie",
        "movie": {"title": "Inception", "year": 2010,
                  "ids": {"trakt": 16662, "slug": "inception-2010", "imdb": "tt1375666"}}
    })");
}

json episode_answer() {
    return json::parse(R"({
        "expires_at": "2024-01-15T22:30:00.000Z",
        "started_at": "2024-01-15T20:30:00.000Z",
        "type": "episode",
        "episode": {"season": 1, "number": 1, "title": "Pilot", "ids": {"imdb": "tt0000001"}},
        "show": {"title": "Breaking Bad", "year": 2008, "ids": {"imdb": "tt0903747"}}
    })");
}

// Builds an expected reading. The poster and IMDb links come only from an id: "tt1375666" gives
// ".../poster/medium/tt1375666/img" and ".../title/tt1375666/". Without an id both links stay
// empty.
TraktWatching watching(std::string title, std::string line, std::string year,
                       std::optional<std::string> imdb_id) {
    TraktWatching made;
    made.title = std::move(title);
    made.line = std::move(line);
    made.year = std::move(year);
    if (imdb_id) {
        made.poster = "https://images.metahub.space/poster/medium/" + *imdb_id + "/img";
        made.imdb = "https://www.imdb.com/title/" + *imdb_id + "/";
    }
    made.started = started;
    made.ends = ends;
    return made;
}

// `read` is the expected result of reading `answer`; `std::nullopt` means the whole answer is
// refused.
struct AnswerCase {
    const char* name;
    json answer;
    std::optional<TraktWatching> read;
};

// `change` applied to a copy of `answer`.
template <typename Change>
json with(json answer, Change change) {
    // `answer` is taken by value, so each case edits its own freshly parsed copy.
    change(answer);
    return answer;
}

TEST(TraktWatchingAnswer, ReadsMoviesAndEpisodesAndRefusesWhatItCannotShow) {
    // For a movie, `line` is the year alone, which is why it matches `year` here.
    const TraktWatching movie = watching("Inception", "2010", "2010", "tt1375666");
    const TraktWatching episode =
        watching("Breaking Bad", std::string("S1 E1") + dot + "Pilot", "2008", "tt0903747");
    const auto movie_with = [&](auto change) { return with(movie_answer(), change); };
    const auto episode_with = [&](auto change) { return with(episode_answer(), change); };
    // Takes the expected value by copy, applies the edit and wraps it, so one base reading serves
    // many cases.
    const auto changed = [](TraktWatching value, auto change) {
        change(value);
        return std::optional<TraktWatching>(value);
    };

    // Missing or mistyped title, type, start, end, show title, season or episode number refuse the
    // answer. A bad year or id only empties that field, and an unparsable or pre-1970 time becomes
    // 0. A non-integer year, including 9223372036854775808 (one past the signed 64-bit maximum),
    // reads as an empty year. An integral -44 is kept as "-44".
    const AnswerCase cases[] = {
        {"movie", movie_answer(), movie},
        {"episode, with the show's title, year and id", episode_answer(), episode},
        {"movie without a year", movie_with([](json& a) { a["movie"].erase("year"); }),
         changed(movie, [](TraktWatching& w) { w.year = w.line = ""; })},
        {"year as text", movie_with([](json& a) { a["movie"]["year"] = "2010"; }),
         changed(movie, [](TraktWatching& w) { w.year = w.line = ""; })},
        {"negative year", movie_with([](json& a) { a["movie"]["year"] = -44; }),
         changed(movie, [](TraktWatching& w) { w.year = w.line = "-44"; })},
        {"year above the signed range",
         movie_with([](json& a) { a["movie"]["year"] = 9223372036854775808ULL; }),
         changed(movie, [](TraktWatching& w) { w.year = w.line = ""; })},
        {"movie title null", movie_with([](json& a) { a["movie"]["title"] = nullptr; }),
         std::nullopt},
        {"no movie", movie_with([](json& a) { a.erase("movie"); }), std::nullopt},
        {"episode without a title", episode_with([](json& a) { a["episode"].erase("title"); }),
         changed(episode, [](TraktWatching& w) { w.line = "S1 E1"; })},
        {"episode with an empty title", episode_with([](json& a) { a["episode"]["title"] = ""; }),
         changed(episode, [](TraktWatching& w) { w.line = "S1 E1"; })},
        {"season 10, episode 205", episode_with([](json& a) {
             // No zero padding: season 10, episode 205 reads as "S10 E205", whatever the widths.
             a["episode"]["season"] = 10;
             a["episode"]["number"] = 205;
         }),
         changed(episode,
                 [](TraktWatching& w) { w.line = std::string("S10 E205") + dot + "Pilot"; })},
        {"season as text", episode_with([](json& a) { a["episode"]["season"] = "1"; }),
         std::nullopt},
        {"episode number fractional", episode_with([](json& a) { a["episode"]["number"] = 1.5; }),
         std::nullopt},
        {"show without a title", episode_with([](json& a) { a["show"].erase("title"); }),
         std::nullopt},
        {"id not starting with tt",
         movie_with([](json& a) { a["movie"]["ids"]["imdb"] = "ab123"; }),
         changed(movie, [](TraktWatching& w) { w.poster = w.imdb = std::nullopt; })},
        {"id of one letter t", movie_with([](json& a) { a["movie"]["ids"]["imdb"] = "t"; }),
         changed(movie, [](TraktWatching& w) { w.poster = w.imdb = std::nullopt; })},
        {"id of exactly tt", movie_with([](json& a) { a["movie"]["ids"]["imdb"] = "tt"; }),
         changed(movie,
                 [](TraktWatching& w) {
                     // Only the "tt" prefix is checked, so an id of exactly "tt" still yields both
                     // links. "t" and "ab123" yield none.
                     w.poster = "https://images.metahub.space/poster/medium/tt/img";
                     w.imdb = "https://www.imdb.com/title/tt/";
                 })},
        {"no ids", movie_with([](json& a) { a["movie"].erase("ids"); }),
         changed(movie, [](TraktWatching& w) { w.poster = w.imdb = std::nullopt; })},
        {"start that does not parse", movie_with([](json& a) { a["started_at"] = "yesterday"; }),
         changed(movie, [](TraktWatching& w) { w.started = 0; })},
        {"end before 1970", movie_with([](json& a) { a["expires_at"] = "1969-07-20T20:17:40Z"; }),
         changed(movie, [](TraktWatching& w) { w.ends = 0; })},
        {"start missing", movie_with([](json& a) { a.erase("started_at"); }), std::nullopt},
        {"start null", movie_with([](json& a) { a["started_at"] = nullptr; }), std::nullopt},
        {"end missing", movie_with([](json& a) { a.erase("expires_at"); }), std::nullopt},
        {"type show", movie_with([](json& a) { a["type"] = "show"; }), std::nullopt},
        {"type Movie", movie_with([](json& a) { a["type"] = "Movie"; }), std::nullopt},
        {"no type", movie_with([](json& a) { a.erase("type"); }), std::nullopt},
        {"not an object", json::array({movie_answer()}), std::nullopt},
    };
    // `SCOPED_TRACE` puts the case's name on any failing `EXPECT_EQ`, since all cases share one
    // loop.
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(watching_from_answer(c.answer), c.read);
    }
}

TEST(TraktWatchingAnswer, TheReplyKeepsItsMemberOrderAndWritesAbsentLinksAsNull) {
    const TraktWatching shown = watching("Dark", "S1 E2", "2017", "tt5753856");
    // The JSON is compared as an exact string, so the compact form and the member order title,
    // line, year, poster, imdb, started, ends are both held to.
    EXPECT_EQ(watching_to_json(shown),
              R"({"title":"Dark","line":"S1 E2","year":"2017",)"
              R"("poster":"https://images.metahub.space/poster/medium/tt5753856/img",)"
              R"("imdb":"https://www.imdb.com/title/tt5753856/","started":1705350600,)"
              R"("ends":1705357800})");
    // Without an id, `poster` and `imdb` are written as `null` rather than left out, so the reply
    // keeps the same members.
    EXPECT_EQ(watching_to_json(watching("Dark", "S1 E2", "2017", std::nullopt)),
              R"({"title":"Dark","line":"S1 E2","year":"2017","poster":null,"imdb":null,)"
              R"("started":1705350600,"ends":1705357800})");
    // No watching at all is written as a bare JSON `null`.
    EXPECT_EQ(watching_to_json(std::nullopt), "null");
}

}  // namespace
}  // namespace vantorel
