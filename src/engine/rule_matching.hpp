#pragma once
// The follow list's question to one rule: is its source active right now, and if so, what
// activity does it show? rule_activity looks at the rule's kind of source (a running program, a
// browser tab, a media session, the movie timer, Trakt, the League client), collects the values
// the status templates may use, and builds the Activity from the rule's linked status or, when
// the rule names no existing status, from the kind's built-in form.
//
// Engine thread only: it reads and writes the engine's StartTimes and PhaseTimer without locks
// and blocks while a source looks something up (League, Trakt, page images). Nothing here
// reports an error: a source that has nothing, or fails, makes the rule give none.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.hpp"
#include "discord/activity.hpp"
#include "engine/sources.hpp"
#include "engine/start_times.hpp"
#include "engine/status_activity.hpp"
#include "platform/process_table.hpp"
#include "settings/settings.hpp"

namespace vantorel {

// What one engine pass hands the rule matcher. The pass builds it after refreshing its process
// table and drops it when the pass ends; every reference must outlive it. The window, tab and
// media-session lists are read from the sources the first time a rule needs them and reused by
// every later rule of the same pass, so each is read at most once per pass and only when some
// rule asks.
class MatchContext {
  public:
    MatchContext(const Settings& settings, const ProcessList& processes,
                 const ActivitySources& sources, StartTimes& start_times, PhaseTimer& phase_timer,
                 const Clock& clock)
        : m_settings(settings),
          m_processes(processes),
          m_sources(sources),
          m_start_times(start_times),
          m_phase_timer(phase_timer),
          m_clock(clock) {}

    MatchContext(const MatchContext&) = delete;
    MatchContext& operator=(const MatchContext&) = delete;

    const Settings& settings() const { return m_settings; }
    const ProcessList& processes() const { return m_processes; }
    const ActivitySources& sources() const { return m_sources; }
    StartTimes& start_times() { return m_start_times; }
    PhaseTimer& phase_timer() { return m_phase_timer; }
    const Clock& clock() const { return m_clock; }

    // The visible titled windows, in the system's order.
    const std::vector<OpenWindow>& windows();
    // The browser tabs, made from the window list and the pass's process table.
    const std::vector<OpenTab>& tabs();
    // The media sessions, in the system's order.
    const std::vector<MediaSession>& media_sessions();
    // The program key of each process of the table, in table order: its name lower-cased and
    // put through program_key, so a rule's "Code.exe" finds the process `code` on Linux.
    const std::vector<std::string>& program_keys();

  private:
    const Settings& m_settings;
    const ProcessList& m_processes;
    const ActivitySources& m_sources;
    StartTimes& m_start_times;
    PhaseTimer& m_phase_timer;
    const Clock& m_clock;
    std::optional<std::vector<OpenWindow>> m_windows;
    std::optional<std::vector<OpenTab>> m_tabs;
    std::optional<std::vector<MediaSession>> m_media_sessions;
    std::optional<std::vector<std::string>> m_program_keys;
};

// The activity of one enabled rule, or none when its source is not active (or its kind is not
// one of "app", "site", "media", "movie", "trakt", "league", compared byte for byte). Every
// activity it gives is finished by tag_rule_activity.
std::optional<Activity> rule_activity(MatchContext& context, const Rule& rule);

// The comparison form of a program name from a rule's `exes`: trimmed, lower-cased, through
// program_key. Empty for a blank entry.
std::string exe_key(std::string_view exe_entry);

// The index of the first process at or after `from` whose program key (see
// MatchContext::program_keys) equals one of `exe_keys` exactly, or none at the end of the table.
std::optional<std::size_t> find_process_by_exe(std::span<const std::string> process_keys,
                                               std::span<const std::string> exe_keys,
                                               std::size_t from);

// Finishes a rule's activity: its app id from pick_app_id (the linked status, or null, and the
// rule's `app_id`), label = the rule's name, rule id = the rule's id, source = the rule's kind.
Activity tag_rule_activity(const Settings& settings, const Status* linked_status, const Rule& rule,
                           Activity content);

// The built-in activity of the movie and Trakt kinds: watching; details and large text the
// title; large image the poster; state the line, or "Paused · " and the line while paused; a
// "View on IMDb" button when `link` is not empty; the source's times when given.
Activity movie_activity(std::string_view title, std::string_view line, std::string_view poster,
                        std::string_view link, const std::optional<SourceTimes>& times,
                        bool paused);

}  // namespace vantorel
