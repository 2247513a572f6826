#include "engine/engine.hpp"

#include <algorithm>
#include <exception>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "engine/movie_step.hpp"
#include "engine/status_activity.hpp"
#include "i18n/translate.hpp"

namespace vantorel {

namespace {

// Activities that follow something the user watches or plays: away never hides them.
bool away_never_replaces(const Activity& activity) {
    constexpr std::string_view kept[] = {"league", "movie", "trakt", "media"};
    return std::find(std::begin(kept), std::end(kept), activity.source) != std::end(kept);
}

std::optional<Activity> follow_rules(MatchContext& context) {
    const Settings& settings = context.settings();
    for (const Rule& rule : settings.rules) {
        if (!rule.on) continue;
        if (std::optional<Activity> activity = rule_activity(context, rule)) return activity;
    }
    return custom_activity(settings, settings.fallback, translate("When nothing matches"),
                           context.start_times(), context.clock());
}

// The idle seconds after which away applies; 0 minutes counts as 1, and a number of minutes
// too large for seconds is never reached.
std::uint64_t away_threshold_seconds(std::uint64_t minutes) {
    return saturating_mul(std::max<std::uint64_t>(minutes, 1), 60);
}

}  // namespace

std::optional<Activity> choose_activity(MatchContext& context, std::uint64_t now,
                                        const IdleClock& idle) {
    const Settings& settings = context.settings();
    if (now < settings.paused_until) return std::nullopt;

    std::optional<Activity> activity;
    if (settings.mode == "custom") {
        activity = custom_activity(settings, settings.status, translate("Custom status"),
                                   context.start_times(), context.clock());
    } else if (settings.mode == "follow") {
        activity = follow_rules(context);
    } else {
        return std::nullopt;
    }

    if (!settings.idle.on || (activity && away_never_replaces(*activity))) return activity;
    const std::uint64_t idle_seconds = idle.idle_millis() / 1000;
    if (idle_seconds < away_threshold_seconds(settings.idle.minutes)) return activity;
    return custom_activity(settings, settings.idle.status, translate("Away"), context.start_times(),
                           context.clock());
}

PresenceEngine::PresenceEngine(EngineParts parts)
    : m_settings(parts.settings),
      m_refresh_flag(parts.refresh_flag),
      m_shown(parts.shown),
      m_process_table(parts.process_table),
      m_idle_clock(parts.idle_clock),
      m_sources(parts.sources),
      m_clock(parts.clock),
      m_discord(parts.connector, parts.process_table, parts.standing, parts.clock,
                parts.exchange_limit),
      m_phase_timer{std::string(), parts.clock.unix_seconds()},
      m_next_pass(parts.clock.monotonic()) {}

Result<void> PresenceEngine::run_pass(bool woken) {
    try {
        Settings settings = m_settings.current_settings();
        const std::uint64_t now = m_clock.unix_seconds();
        run_movie_step(settings, m_settings, now);
        m_processes = m_process_table.list_processes();

        std::optional<Activity> activity;
        {
            MatchContext context(settings, m_processes, m_sources, m_start_times, m_phase_timer,
                                 m_clock);
            activity = choose_activity(context, now, m_idle_clock);
        }
        m_shown.publish_shown(m_discord.run(activity, woken, m_processes));
        return ok();
    } catch (const std::exception& error) {
        return fail(error.what());
    } catch (...) {
        return fail("unknown failure in an engine pass");
    }
}

void PresenceEngine::run_ticks(std::stop_token stop) {
    while (!stop.stop_requested()) {
        try {
            m_clock.sleep_for(engine_tick);
            if (stop.stop_requested()) return;
            const bool woken = m_refresh_flag.take();
            const auto now = m_clock.monotonic();
            if (!woken && now < m_next_pass) continue;
            // The period runs from the start of one pass to the start of the next, so a pass
            // that took longer than the period is followed by another at the next tick.
            m_next_pass = now + engine_period;
            // A failed pass has nobody to tell; the next one starts afresh.
            (void)run_pass(woken);
        } catch (...) {
            // The clock or the flag failing must not end the thread either.
        }
    }
}

void PresenceEngine::presence_loop() {
    for (;;) run_ticks(std::stop_token());
}

Result<void> PresenceEngine::start() {
    if (m_started.exchange(true)) return ok();
    try {
        std::thread([this]() noexcept {
            try {
                presence_loop();
            } catch (...) {
            }
        }).detach();
    } catch (const std::system_error&) {
        m_started = false;
        return fail("failed to spawn thread");
    }
    return ok();
}

}  // namespace vantorel
