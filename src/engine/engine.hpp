#pragma once
// The presence engine: one thread that decides every few seconds what the user's Discord
// activity is and keeps the local Discord clients showing it.
//
// It wakes every 500 ms and runs a pass when the refresh flag was set since the last tick or
// when 5 s have passed since the previous pass began. A pass copies the settings, runs the movie
// timer, refreshes its process table, chooses one activity or none (pause, mode, follow list,
// fallback, away), hands it to the Discord step and publishes the status snapshot.
//
// Threads: everything but `start` runs on the engine thread alone (tests call `run_pass` and
// `run_ticks` from the thread of their choice, one at a time). The engine state (connections,
// last sent, start times, League phase, process table, next pass) is owned by the engine and
// needs no lock. The settings store and the status snapshot are locked only briefly inside
// their own calls; nothing is held while the engine waits for Discord or a source.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>

#include "core/clock.hpp"
#include "core/refresh_flag.hpp"
#include "core/result.hpp"
#include "discord/activity.hpp"
#include "discord/discord_step.hpp"
#include "discord/status_snapshot.hpp"
#include "engine/rule_matching.hpp"
#include "engine/sources.hpp"
#include "engine/start_times.hpp"
#include "platform/idle_clock.hpp"
#include "platform/ipc_connector.hpp"
#include "platform/process_table.hpp"
#include "settings/settings_store.hpp"

namespace vantorel {

inline constexpr std::chrono::milliseconds engine_tick{500};
inline constexpr std::chrono::milliseconds engine_period{5000};

// The choice of one pass, at `now` (Unix seconds), from `context.settings()`:
// - a pause in force (now before `paused_until`) shows nothing, and away is not looked at;
// - "custom" shows the chosen status labelled with the translated "Custom status";
// - "follow" shows the first enabled rule that gives an activity, else the fallback status
//   labelled "When nothing matches";
// - any other mode ("off") shows nothing, and away is not looked at;
// - in "custom" and "follow", with away switched on and unless the activity comes from League,
//   the movie timer, Trakt or a media session: after at least max(1, minutes) × 60 s without
//   input the away status ("Away") replaces it, or nothing when that status does not exist.
// `idle` is asked only when away could apply. Engine thread.
std::optional<Activity> choose_activity(MatchContext& context, std::uint64_t now,
                                        const IdleClock& idle);

// What the composition root hands the engine. Every reference must outlive the engine.
struct EngineParts {
    SettingsStore& settings;
    RefreshFlag& refresh_flag;
    ShownStatus& shown;
    const ProcessTable& process_table;
    const IdleClock& idle_clock;
    ActivitySources sources;
    IpcConnector& connector;
    const ProcessStanding& standing;
    Clock& clock;
    // How long one exchange with the Discords may take; a Discord that stops answering costs
    // a pass at most this for its handshakes and this for its requests, and later passes
    // nothing until its retry is due.
    std::chrono::milliseconds exchange_limit = default_exchange_limit;
};

class PresenceEngine {
  public:
    explicit PresenceEngine(EngineParts parts);

    PresenceEngine(const PresenceEngine&) = delete;
    PresenceEngine& operator=(const PresenceEngine&) = delete;

    // One pass, as the tick loop runs it; `woken` tells whether the refresh flag woke it. An
    // exception thrown inside (by a source, the settings store, ...) ends only this pass and
    // comes back as its text; the engine state stays usable for the next pass.
    Result<void> run_pass(bool woken);

    // The tick loop: sleep 500 ms on the clock, take the refresh flag, and run a pass when it
    // was set or the period has passed since the previous pass began. Returns once `stop` is
    // requested (checked after every sleep). Nothing thrown inside leaves it.
    void run_ticks(std::stop_token stop);

    // The thread body: the tick loop, forever.
    [[noreturn]] void presence_loop();

    // Starts `presence_loop` on a detached thread of its own the first time it is called;
    // later calls start nothing and succeed. The thread is never joined: once started, the
    // engine and everything it refers to must live until the process ends. The error "failed to
    // spawn thread" when the system refuses a thread (the engine is then not started, and a later
    // call may try again). Any thread.
    Result<void> start();

    // For tests and benchmarks: the Discord step with its connections and last object sent.
    const DiscordStep& discord() const { return m_discord; }

  private:
    SettingsStore& m_settings;
    RefreshFlag& m_refresh_flag;
    ShownStatus& m_shown;
    const ProcessTable& m_process_table;
    const IdleClock& m_idle_clock;
    ActivitySources m_sources;
    Clock& m_clock;
    DiscordStep m_discord;
    StartTimes m_start_times;
    PhaseTimer m_phase_timer;
    ProcessList m_processes;
    std::chrono::steady_clock::time_point m_next_pass;
    std::atomic<bool> m_started{false};
};

}  // namespace vantorel
