// The movie and show catalogue against a local HTTP server that plays it.

#include "movies/catalog.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/http_server.hpp"
#include "i18n/translate.hpp"

namespace vantorel {
namespace {

using nlohmann::ordered_json;
using testing::FakeHttpServer;

// One scripted reply from the fake catalogue, the HTTP status and JSON body, which by default is
// 200 with an empty body.
struct Answer {
    int status = 200;
    std::string body;
};

// Builds count search items named and typed by prefix with ids tt0, tt1 and so on, so
// metas("movie", 2) gives movie0/tt0 and movie1/tt1.
ordered_json metas(const std::string& prefix, int count) {
    ordered_json items = ordered_json::array();
    for (int i = 0; i < count; ++i) {
        // Keys out of alphabetical order: the page gets them as the catalogue wrote them.
        items.push_back(ordered_json{{"name", prefix + std::to_string(i)},
                                     {"id", "tt" + std::to_string(i)},
                                     {"type", prefix}});
    }
    return items;
}

// Wraps items in the search reply shape: a metas array with hasMore false.
std::string search_answer(const ordered_json& items) {
    return ordered_json{{"metas", items}, {"hasMore", false}}.dump();
}

// Runs each test against one local server whose single GET route logs every target and replies
// with the Answer scripted for the request's kind. The route's handler and the test share the map
// and the log, so both lock m_mutex.
class CatalogTest : public ::testing::Test {
  protected:
    CatalogTest() {
        // Starting and ending each test in the default language keeps a test that switches to "sr"
        // from changing the texts the next one expects.
        set_language("");
        m_server.routes().Get(R"(/.*)", [this](const httplib::Request& request,
                                               httplib::Response& response) {
            Answer scripted;
            {
                std::lock_guard lock(m_mutex);
                m_targets.push_back(request.target);
                // rfind at position 0 acts as a starts-with test, so the series and movie search
                // paths get their own answers and every other path counts as a details request.
                const std::string kind = request.path.rfind("/catalog/series/", 0) == 0  ? "series"
                                         : request.path.rfind("/catalog/movie/", 0) == 0 ? "movie"
                                                                                         : "meta";
                // A kind with no scripted answer gets a default Answer from the map, and copying
                // it lets the reply be sent after the lock is released.
                scripted = m_answers[kind];
            }
            response.status = scripted.status;
            response.set_content(scripted.body, "application/json");
        });
        m_server.start();
    }
    ~CatalogTest() override { set_language(""); }

    // What the movie search, the series search or the details ("meta") answer.
    void answer(const std::string& kind, Answer scripted) {
        std::lock_guard lock(m_mutex);
        m_answers[kind] = std::move(scripted);
    }

    std::vector<std::string> targets() {
        std::lock_guard lock(m_mutex);
        return m_targets;
    }

    FakeHttpServer m_server;
    // Declared after m_server, so the server already exists when its base URL is read here.
    MovieCatalog m_catalog{CatalogOptions{m_server.base_url(), "Vantorel", catalog_timeout}};

  private:
    std::mutex m_mutex;
    std::map<std::string, Answer> m_answers;
    std::vector<std::string> m_targets;
};

// The query is trimmed of Unicode spaces as well as ASCII ones, then percent-encoded from its
// UTF-8 bytes: é becomes %C3%A9, & becomes %26 and / becomes %2F. Movies are asked for before
// series.
TEST_F(CatalogTest, SearchAsksForMoviesThenSeriesWithTheTrimmedQueryEncoded) {
    answer("movie", {200, search_answer(metas("movie", 1))});
    answer("series", {200, search_answer(metas("series", 1))});
    EXPECT_EQ(ordered_json::parse(m_catalog.movie_search("\u00A0 the wire & co/\u00e9 \t")),
              (ordered_json{metas("movie", 1)[0], metas("series", 1)[0]}));
    EXPECT_EQ(targets(), (std::vector<std::string>{
                             "/catalog/movie/top/search=the%20wire%20%26%20co%2F%C3%A9.json",
                             "/catalog/series/top/search=the%20wire%20%26%20co%2F%C3%A9.json"}));
    EXPECT_EQ(m_server.requests().front().header("User-Agent"), "Vantorel");

    // Spaces, a tab and an ideographic space alone make a blank query.
    EXPECT_EQ(m_catalog.movie_search(" \t\u3000"), "[]");
    EXPECT_EQ(targets().size(), 2u) << "a blank query asks nothing";
}

TEST_F(CatalogTest, SearchMergesByTurnsUpToTwentyOfEachAndCountsAFailureAsNoItems) {
    struct Case {
        const char* name;
        Answer movies;
        Answer series;
        ordered_json reply;
    };
    const ordered_json m = metas("movie", 25);
    const ordered_json s = metas("series", 3);
    // Items alternate movie and series until the shorter list runs out, then the rest of the
    // longer one follows, with each kind capped at twenty. So 25 movies and 3 series give 3 pairs
    // plus movies 3 to 19, 23 items in all.
    ordered_json twenty_three{m[0], s[0], m[1], s[1], m[2], s[2]};
    for (int i = 3; i < 20; ++i) twenty_three.push_back(m[i]);

    // A failing status, a body that is not JSON, or metas missing or not an array counts as no
    // items for that kind only.
    const Case cases[] = {
        {"25 movies and 3 series", {200, search_answer(m)}, {200, search_answer(s)}, twenty_three},
        {"more series than movies",
         {200, search_answer(metas("movie", 1))},
         {200, search_answer(metas("series", 2))},
         ordered_json{metas("movie", 1)[0], metas("series", 2)[0], metas("series", 2)[1]}},
        {"movie search failing", {500, ""}, {200, search_answer(s)}, s},
        {"both failing", {503, ""}, {404, ""}, ordered_json::array()},
        {"no metas", {200, R"({"other":[1]})"}, {200, "[]"}, ordered_json::array()},
        {"metas not an array",
         {200, R"({"metas":{"0":1}})"},
         {200, R"({"metas":"x"})"},
         ordered_json::array()},
        {"not JSON", {200, "<html>"}, {200, search_answer(s)}, s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answer("movie", c.movies);
        answer("series", c.series);
        const std::string reply = m_catalog.movie_search("dark");
        EXPECT_EQ(reply, c.reply.dump());
    }
}

TEST_F(CatalogTest, SearchGivesNoItemsWhenTheCatalogCannotBeReached) {
    // An unreachable catalogue also yields the empty list rather than an error.
    m_server.stop();
    EXPECT_EQ(m_catalog.movie_search("dark"), "[]");
}

TEST_F(CatalogTest, DetailsRefuseABadTitleBeforeAnyRequest) {
    struct Case {
        const char* kind;
        const char* id;
        bool asks;
    };
    // Only the exact kinds movie and series pass. An id may be empty or hold colons, but ids with
    // path, query, space or non-ASCII characters are refused before any request goes out.
    const Case cases[] = {
        {"movie", "tt0111161", true},
        {"series", "tt0903747:1:2", true},
        {"movie", "", true},
        {"Movie", "tt0111161", false},
        {"show", "tt0111161", false},
        {"", "tt0111161", false},
        {"movie", "tt01/../x", false},
        {"movie", "tt 1", false},
        {"movie", "tt1.json?x=", false},
        {"movie", "tt\u00e91", false},
    };
    set_language("sr");
    answer("meta", {200, R"({"meta":{"id":"x"}})"});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.id);
        // Counting targets before each call shows whether exactly one request, or none, went out.
        const std::size_t before = targets().size();
        const Result<std::string> reply = m_catalog.movie_details(c.kind, c.id);
        if (c.asks) {
            EXPECT_TRUE(reply);
            ASSERT_EQ(targets().size(), before + 1);
            EXPECT_EQ(targets().back(), std::string("/meta/") + c.kind + "/" + c.id + ".json");
        } else {
            ASSERT_FALSE(reply);
            EXPECT_EQ(reply.error().message, translate("Bad title"));
            EXPECT_EQ(targets().size(), before);
        }
    }
    // Confirms that "sr" really translates the message, so the comparisons above could not pass
    // with untranslated text.
    EXPECT_NE(translate("Bad title"), "Bad title");
}

TEST_F(CatalogTest, DetailsHandOnTheMetaAsItCameOrSayWhatWentWrong) {
    const std::string meta =
        R"({"name":"Dark","id":"tt5753856","videos":[{"season":1,"episode":1,"name":"Secrets"}],"imdbRating":"8.7","runtime":null})";
    struct Case {
        const char* name;
        Answer scripted;
        std::optional<std::string> reply;
        std::string error;
    };
    // The meta is passed on as its raw text, keeping key order and the null runtime, and a 201
    // counts as success. A body with no object under meta gives "null", while a failing status,
    // undecodable JSON or a body over 16 MiB gives an English error.
    const Case cases[] = {
        {"a meta", {200, R"({"meta":)" + meta + "}"}, meta, ""},
        {"201 with a meta", {201, R"({"meta":)" + meta + "}"}, meta, ""},
        {"no meta", {200, R"({"metas":[]})"}, "null", ""},
        {"meta null", {200, R"({"meta":null})"}, "null", ""},
        {"not an object", {200, "[1,2]"}, "null", ""},
        {"404", {404, R"({"meta":{}})"}, std::nullopt, "The movie catalog answered 404"},
        {"not JSON", {200, "<html>"}, std::nullopt, "error decoding response body"},
        {"over 16 MiB",
         {200, R"({"meta":")" + std::string(16 * 1024 * 1024, 'x') + "\"}"},
         std::nullopt,
         "request or response body error"},
    };
    set_language("sr");  // the status text stays English
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answer("meta", c.scripted);
        const Result<std::string> reply = m_catalog.movie_details("series", "tt5753856");
        if (c.reply) {
            ASSERT_TRUE(reply) << reply.error().message;
            EXPECT_EQ(*reply, *c.reply);
        } else {
            ASSERT_FALSE(reply);
            EXPECT_EQ(reply.error().message, c.error);
        }
    }
}

TEST_F(CatalogTest, ACatalogThatCannotBeReachedIsSaidInTheUsersLanguage) {
    set_language("sr");
    m_server.stop();
    // Unlike the status and decoding errors, a failure to connect comes back translated.
    const Result<std::string> reply = m_catalog.movie_details("movie", "tt1");
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().message, translate("Couldn't reach the movie catalog"));
    EXPECT_NE(reply.error().message, "Couldn't reach the movie catalog");
}

// An https catalogue that redirects to plain http fails as unreachable before the http server sees
// any request, while a redirect to another https server is followed.
TEST(CatalogRedirects, AreFollowedToHttpsOnlySoASearchNeverGoesOutInTheClear) {
    set_language("");
    FakeHttpServer catalog(FakeHttpServer::Scheme::https);
    FakeHttpServer plain;
    FakeHttpServer moved(FakeHttpServer::Scheme::https);
    catalog.routes().Get("/meta/movie/tt1.json",
                         [&](const httplib::Request&, httplib::Response& response) {
                             response.set_redirect(plain.url("/meta/movie/tt1.json"), 307);
                         });
    catalog.routes().Get(
        "/meta/movie/tt2.json", [&](const httplib::Request&, httplib::Response& response) {
            response.set_redirect(moved.localhost_url("/meta/movie/tt2.json"), 301);
        });
    // Both redirect targets answer every path with the same meta.
    for (FakeHttpServer* server : {&plain, &moved}) {
        server->routes().Get(R"(/.*)", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(R"({"meta":{"id":"moved"}})", "application/json");
        });
    }
    for (FakeHttpServer* server : {&catalog, &plain, &moved}) server->start();
    CatalogOptions options{catalog.base_url(), "Vantorel", catalog_timeout};
    // The extra CA file lets the client accept the fake servers' https certificates.
    options.extra_ca_file = catalog.ca_file();
    const MovieCatalog movies(options);

    const Result<std::string> to_http = movies.movie_details("movie", "tt1");
    ASSERT_FALSE(to_http);
    EXPECT_EQ(to_http.error().message, "Couldn't reach the movie catalog");
    EXPECT_EQ(plain.request_count(), 0u);

    // Nothing secret goes to the catalogue: a move to another https host is followed.
    EXPECT_EQ(movies.movie_details("movie", "tt2"), Result<std::string>(R"({"id":"moved"})"));
    EXPECT_EQ(moved.request_count(), 1u);
}

}  // namespace
}  // namespace vantorel
