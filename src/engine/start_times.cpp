#include "engine/start_times.hpp"

namespace vantorel {

namespace {

// Sources that report a position (a media player, a League game) drift by a second or two
// between passes; within this tolerance the stored start stays so the counter does not jump.
constexpr std::uint64_t start_tolerance_seconds = 3;

}  // namespace

const std::uint64_t* StartTimes::find(std::string_view key) const {
    const auto found = m_starts.find(key);
    return found == m_starts.end() ? nullptr : &found->second;
}

void StartTimes::store(std::string_view key, std::uint64_t start) {
    const auto found = m_starts.find(key);
    if (found != m_starts.end()) {
        found->second = start;
    } else {
        m_starts.emplace(std::string(key), start);
    }
}

std::uint64_t first_seen(StartTimes& starts, std::string_view key, std::uint64_t now) {
    if (const std::uint64_t* stored = starts.find(key)) return *stored;
    starts.store(key, now);
    return now;
}

std::uint64_t remember_start(StartTimes& starts, std::string_view key, std::uint64_t start) {
    if (const std::uint64_t* stored = starts.find(key)) {
        const std::uint64_t difference = *stored > start ? *stored - start : start - *stored;
        if (difference <= start_tolerance_seconds) return *stored;
    }
    starts.store(key, start);
    return start;
}

std::uint64_t league_game_start(StartTimes& starts, std::uint64_t game_seconds, std::uint64_t now) {
    const std::uint64_t start = game_seconds > now ? 0 : now - game_seconds;
    return remember_start(starts, "league:game", start);
}

void update_phase(PhaseTimer& timer, std::string_view phase, std::uint64_t now) {
    if (timer.phase == phase) return;
    timer.phase = phase;
    timer.since = now;
}

}  // namespace vantorel
