#pragma once
// What the League source gives the presence engine: the League client's snapshot. The engine
// gets a reference to the source from the composition root and tests give it a fake. The call
// blocks the calling thread (the engine thread) until the source has its answer; it never
// throws.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/process_table.hpp"

namespace vantorel {

// The newest game of the player's recent history that lasted 300 s or more.
struct LastGame {
    bool won = false;
    std::int64_t kills = 0;
    std::int64_t deaths = 0;
    std::int64_t assists = 0;
    std::string champion;
    std::int64_t ended = 0;  // Unix milliseconds

    bool operator==(const LastGame&) const = default;
};

struct RiotId {
    std::string name;
    std::string tag;

    bool operator==(const RiotId&) const = default;
};

struct Kda {
    std::int64_t kills = 0;
    std::int64_t deaths = 0;
    std::int64_t assists = 0;

    bool operator==(const Kda&) const = default;
};

struct LobbySize {
    std::uint32_t members = 0;
    std::uint32_t maximum = 0;

    bool operator==(const LobbySize&) const = default;
};

// The League client's snapshot.
struct LeagueNow {
    std::string phase;  // game-flow phase as the client names it: "Lobby", "InProgress", ...
    std::string queue;
    std::int64_t champion_id = 0;    // 0 when none
    std::string champion;            // empty when the id has no name
    std::optional<LobbySize> party;  // only in Lobby, Matchmaking and ReadyCheck
    std::string tier;                // ranked solo queue; empty when unranked
    std::string division;
    std::int64_t lp = 0;
    std::int64_t icon = 0;  // profile icon id
    RiotId riot_id;
    std::string region;
    std::optional<LastGame> last_game;
    std::optional<std::uint64_t> game_time;  // seconds since the game began
    std::optional<Kda> kda;

    bool operator==(const LeagueNow&) const = default;
};

class LeagueSource {
  public:
    virtual ~LeagueSource() = default;
    // The client's snapshot, or none when no client runs or it does not answer.
    virtual std::optional<LeagueNow> fetch_league_now(const ProcessList& processes) = 0;
};

}  // namespace vantorel
