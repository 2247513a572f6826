#pragma once
// Champion names by id. The League client names champions only by number in its answers; the
// names come from its own champion list, fetched in one request the first time a name is needed
// and kept whole until the program ends (a champion added later is seen after a restart).
//
// Threads: any. The cache's lock is held only to test, replace or read the map, never across
// the request; two callers that find it empty at once both fetch, and the list stored last
// stays.

#include <cstdint>
#include <string>
#include <unordered_map>

#include "core/guarded.hpp"
#include "league/league_client.hpp"

namespace vantorel {

class ChampionNameCache {
  public:
    ChampionNameCache() = default;
    ChampionNameCache(const ChampionNameCache&) = delete;
    ChampionNameCache& operator=(const ChampionNameCache&) = delete;

    // The champion's name as the client writes it, or "" for an id without one. While the map
    // is empty it is filled first from "/lol-game-data/assets/v1/champion-summary.json"; a
    // failed request or an answer without a usable entry leaves it empty, so the next call asks
    // again. With a `budget` the request is bounded by what it has left, and not made once it
    // is spent. Never fails.
    std::string champion_name(const LeagueClient& client, const LeagueConnection& connection,
                              std::int64_t id, const RequestBudget* budget = nullptr);

  private:
    Guarded<std::unordered_map<std::int64_t, std::string>> m_names{"champion names"};
};

// The map of a champion-summary answer: for each element of an array whose "id" is a JSON
// integer in the signed 64-bit range, its "name" when a string, else ""; a later element with
// the same id wins. Empty for anything but an array.
std::unordered_map<std::int64_t, std::string> champion_names_from(const nlohmann::json& summary);

}  // namespace vantorel
