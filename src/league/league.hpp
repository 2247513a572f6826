#pragma once
// The League of Legends source: the snapshot of what the user is doing in the League client,
// for the presence engine's League rules and the page's League commands. One object serves the
// whole program: it holds the one League HTTP client and the champion-name cache, and keeps
// nothing else between calls (each call finds the client afresh).
//
// Threads: any, several at once (the engine thread and the runtime's threads). Every call
// blocks its thread for the requests it makes, one after another, each bounded by the League
// client's 5 s.

#include <optional>

#include "engine/sources.hpp"
#include "league/champion_names.hpp"
#include "league/league_client.hpp"

namespace vantorel {

class League final : public LeagueSource {
  public:
    explicit League(LeagueEndpoints endpoints = {});

    // One snapshot: none when no client runs, no lockfile is found or the game-flow phase
    // cannot be read; every later read that fails leaves its fields at their defaults. The
    // process table is the caller's, read for this pass or command. With no client process
    // running it reads no file and makes no request.
    std::optional<LeagueNow> fetch_league_now(const ProcessList& processes) override;

    const LeagueClient& client() const { return m_client; }

  private:
    LeagueClient m_client;
    ChampionNameCache m_champions;
};

}  // namespace vantorel
