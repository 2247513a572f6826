#pragma once
// The engine's two memories of when things began, kept for the life of the engine thread so
// that Discord's elapsed-time counter does not restart on every pass: StartTimes (a start time
// per text key) and PhaseTimer (since when the League client has been in its current phase).
//
// Only the engine thread touches them: no locks. Times are Unix seconds; `now` is the pass's
// current Unix time, passed in so the functions stay pure and tests need no clock.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vantorel {

// Start times by key ("status:<id>", "site:<rule id>[:<page>]", "media:<title>",
// "league:game"). Entries are never removed: the map grows by one per distinct key.
class StartTimes {
  public:
    // The stored start time for `key`, or null.
    const std::uint64_t* find(std::string_view key) const;
    void store(std::string_view key, std::uint64_t start);
    std::size_t size() const { return m_starts.size(); }

  private:
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const {
            return std::hash<std::string_view>{}(key);
        }
    };
    std::unordered_map<std::string, std::uint64_t, KeyHash, std::equal_to<>> m_starts;
};

// The stored start for `key`; a key seen for the first time stores `now` and returns it. A key
// never moves once stored.
std::uint64_t first_seen(StartTimes& starts, std::string_view key, std::uint64_t now);

// Follows a source that reports a position rather than a start: a new key stores `start`;
// a stored start more than 3 s away from `start` (either way) is replaced by it; within 3 s the
// stored start stays, so the counter does not flicker. Returns the start now stored.
std::uint64_t remember_start(StartTimes& starts, std::string_view key, std::uint64_t start);

// The running League game's start: remember_start of "league:game" with `now` minus the game's
// elapsed seconds (0 when the game seconds exceed `now`).
std::uint64_t league_game_start(StartTimes& starts, std::uint64_t game_seconds, std::uint64_t now);

// The League client's phase as last seen, and the Unix time at which it was first seen.
struct PhaseTimer {
    std::string phase;
    std::uint64_t since = 0;

    bool operator==(const PhaseTimer&) const = default;
};

// Records the phase the client reports: a phase text that differs (byte for byte) from the
// stored one becomes the phase with `since` = `now`; the same text changes nothing.
void update_phase(PhaseTimer& timer, std::string_view phase, std::uint64_t now);

}  // namespace vantorel
