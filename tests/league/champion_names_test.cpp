#include "league/champion_names.hpp"

#include <gtest/gtest.h>

#include "league/league_fixture.hpp"

namespace vantorel {
namespace {

using nlohmann::json;
using testing::LeagueFixture;

constexpr const char* summary_path = "/lol-game-data/assets/v1/champion-summary.json";

TEST(ChampionNames, TakesIntegerIdsAndStringNamesOnly) {
    const json summary = json::array({
        {{"id", 1}, {"name", "Annie"}},
        {{"id", "2"}, {"name", "Olaf"}},
        {{"id", 3.5}, {"name", "Galio"}},
        {{"id", 1e2}, {"name", "Hundred"}},
        {{"id", 18446744073709551615ULL}, {"name", "Too big"}},
        {{"id", -1}, {"name", "None"}},
        {{"id", 4}},
        {{"id", 5}, {"name", 5}},
        {{"id", 1}, {"name", "Annie again"}},
        "not an object",
    });
    EXPECT_EQ(champion_names_from(summary),
              (std::unordered_map<std::int64_t, std::string>{
                  {1, "Annie again"}, {-1, "None"}, {4, ""}, {5, ""}}));
    EXPECT_TRUE(champion_names_from(json{{"1", "Annie"}}).empty());
}

class ChampionNameCacheTest : public LeagueFixture {
  protected:
    LeagueClient client{endpoints()};
    ChampionNameCache names;
};

TEST_F(ChampionNameCacheTest, FillsOnceAndThenAnswersFromTheCache) {
    local.set(summary_path,
              json::array({{{"id", 1}, {"name", "Annie"}}, {{"id", 2}, {"name", "Olaf"}}}));
    EXPECT_EQ(names.champion_name(client, connection(), 2), "Olaf");
    EXPECT_EQ(names.champion_name(client, connection(), 1), "Annie");
    EXPECT_EQ(names.champion_name(client, connection(), 0), "");
    EXPECT_EQ(names.champion_name(client, connection(), 950), "")
        << "a champion newer than the list";
    EXPECT_EQ(local.count(summary_path), 1u);
}

TEST_F(ChampionNameCacheTest, AsksAgainUntilAListArrives) {
    struct Case {
        const char* name;
        int status;
        std::string body;
    };
    const Case cases[] = {
        {"the request fails", 503, "{}"},
        {"the answer is an object", 200, R"({"1":"Annie"})"},
        {"no element has a usable id", 200, R"([{"id":"1","name":"Annie"}])"},
        {"the answer is not JSON", 200, "<html>"},
    };
    std::size_t asked = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        local.set_raw(summary_path, c.body, c.status);
        EXPECT_EQ(names.champion_name(client, connection(), 1), "");
        EXPECT_EQ(local.count(summary_path), ++asked);
    }
    local.set(summary_path, json::array({{{"id", 1}, {"name", "Annie"}}}));
    EXPECT_EQ(names.champion_name(client, connection(), 1), "Annie");
    EXPECT_EQ(names.champion_name(client, connection(), 1), "Annie");
    EXPECT_EQ(local.count(summary_path), asked + 1);
}

}  // namespace
}  // namespace vantorel
