#pragma once
// Stand-ins for the activity sources this build does not have yet: League. It answers
// "nothing here" (none), so rules of that kind simply never match. Replace it with the real source
// when it lands; the engine sees no difference in shape.

#include "discord/sources.hpp"

namespace vantorel {

class NoLeague final : public LeagueSource {
  public:
    std::optional<LeagueNow> fetch_league_now(const ProcessList&) override { return std::nullopt; }
};

// The stand-ins together, owned by the composition root.
struct EmptySources {
    NoLeague league;
};

}  // namespace vantorel
