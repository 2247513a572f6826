#pragma once
// The League of Legends source: the snapshot of what the user is doing in the League client,
// for the presence engine's League rules and the page's League commands. One object serves the
// whole program: it holds the one League HTTP client and the champion-name cache, and keeps
// nothing else between calls (each call finds the client afresh).
//
// Threads: any, several at once (the engine thread and the runtime's threads). Every call
// blocks its thread for the requests it makes, one after another, all of them together bounded
// by the snapshot's budget (5 s).

#include <chrono>
#include <optional>

#include "league/champion_names.hpp"
#include "league/league_client.hpp"
#include "league/league_source.hpp"

namespace vantorel {

class League final : public LeagueSource {
  public:
    explicit League(LeagueEndpoints endpoints = {});

    // One snapshot: none when no client runs, no lockfile is found or the game-flow phase
    // cannot be read; every later read that fails leaves its fields at their defaults. The
    // requests share one budget (LeagueEndpoints::snapshot_budget): a read that is not
    // answered when it is spent, and every read after it, is left out as failed. The process
    // table is the caller's, read for this pass or command. With no client process running it
    // reads no file and makes no request.
    std::optional<LeagueNow> fetch_league_now(const ProcessList& processes) override;

    const LeagueClient& client() const { return m_client; }

  private:
    const Clock& m_clock;
    std::chrono::milliseconds m_snapshot_budget;
    LeagueClient m_client;
    ChampionNameCache m_champions;
};

}  // namespace vantorel
