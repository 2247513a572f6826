/*
 * Turns one follow-list rule into an activity. rule_activity looks up the rule's linked status and
 * dispatches on the rule's kind to a matcher for apps, sites, media sessions, the timed movie,
 * Trakt or League. It then stamps the result with app id, label, rule id and source. A matcher
 * returns none when nothing matches, which lets the caller move on to the next rule. Without a
 * linked status each matcher builds a plain built-in activity; with one, it fills that status with
 * fill-ins of its own. MatchContext reads open windows, tabs, media sessions and lower-cased
 * program keys lazily, once per context, so several rules of a pass share one reading of each
 * source.
 */
#include "engine/rule_matching.hpp"

#include <algorithm>

#include "browsers/page_title.hpp"
#include "browsers/site_icon.hpp"
#include "core/service_hosts.hpp"
#include "core/unicode.hpp"
#include "engine/league_activity.hpp"

namespace vantorel {

namespace {

// An empty id means the rule has no linked status. The returned pointer points into
// settings.statuses and stays valid only while that vector is unchanged.
const Status* find_status(const Settings& settings, std::string_view id) {
    if (id.empty()) return nullptr;
    for (const Status& status : settings.statuses) {
        if (status.id == id) return &status;
    }
    return nullptr;
}

// The pid and start time of one running process whose program key is in the rule's exe list.
struct MatchedProcess {
    std::uint32_t pid = 0;
    std::uint64_t started = 0;
};

const MatchedProcess* find_owner(const std::vector<MatchedProcess>& processes, std::uint32_t pid) {
    for (const MatchedProcess& process : processes) {
        if (process.pid == pid) return &process;
    }
    return nullptr;
}

std::optional<Activity> app_content(MatchContext& context, const Rule& rule, const Status* linked) {
    // Rule entries are normalised the same way as process names (trimmed, lower-cased, reduced by
    // program_key). Entries that normalise to nothing are dropped, so a rule without a usable
    // entry never matches.
    std::vector<std::string> exe_keys;
    exe_keys.reserve(rule.exes.size());
    for (const std::string& exe : rule.exes) {
        std::string key = exe_key(exe);
        if (!key.empty()) exe_keys.push_back(std::move(key));
    }
    if (exe_keys.empty()) return std::nullopt;

    const std::vector<std::string>& process_keys = context.program_keys();
    const std::vector<ProcessInfo>& table = context.processes().processes;
    std::vector<MatchedProcess> matched;
    // Each search resumes just after the previous hit, so every matching process is collected in
    // table order. The index is valid in the table because program_keys is built index for index
    // from the same process list.
    for (auto index = find_process_by_exe(process_keys, exe_keys, 0); index;
         index = find_process_by_exe(process_keys, exe_keys, *index + 1)) {
        matched.push_back({table[*index].pid, table[*index].started});
    }
    if (matched.empty()) return std::nullopt;

    const std::string filter = to_lower(trim_view(rule.matches));
    std::string window_title;
    std::uint64_t start = 0;
    // With no title filter, the clock starts at the earliest-started matching process, so several
    // instances share the longest-running one's time. The window fill-in is the title of the first
    // listed window that any of them owns, and it stays empty when none owns a window.
    if (filter.empty()) {
        start = std::min_element(matched.begin(), matched.end(),
                                 [](const MatchedProcess& a, const MatchedProcess& b) {
                                     return a.started < b.started;
                                 })
                    ->started;
        for (const OpenWindow& window : context.windows()) {
            if (find_owner(matched, window.pid) != nullptr) {
                window_title = window.title;
                break;
            }
        }
    } else {
        // With a filter, the first window both owned by a matching process and containing the
        // filter in its lower-cased title decides the match. It also decides the start time, from
        // the owning process.
        const MatchedProcess* owner = nullptr;
        for (const OpenWindow& window : context.windows()) {
            owner = find_owner(matched, window.pid);
            if (owner != nullptr && to_lower(window.title).find(filter) != std::string::npos) {
                window_title = window.title;
                break;
            }
            // Clearing owner here matters: otherwise a last window owned by a matching process but
            // with the wrong title would leave owner set, and the check below would accept it.
            owner = nullptr;
        }
        // The program running is not enough when a filter is set; some window of it must carry the
        // text.
        if (owner == nullptr) return std::nullopt;
        start = owner->started;
    }

    if (linked == nullptr) {
        Activity activity;
        activity.kind = ActivityKind::playing;
        activity.details = "Using " + rule.name;
        activity.start = start;
        return activity;
    }
    const FillIn fill_ins[] = {{"app", rule.name}, {"window", std::move(window_title)}};
    return status_to_activity(*linked, start, fill_ins, std::nullopt, context.clock());
}

std::optional<Activity> site_content(MatchContext& context, const Rule& rule,
                                     const Status* linked) {
    const std::string_view site_text = trim_view(rule.matches);
    const std::string filter = to_lower(site_text);
    // A site rule with empty match text never matches, because the text is what tab titles are
    // searched for.
    if (filter.empty()) return std::nullopt;

    const OpenTab* chosen = nullptr;
    std::string page;
    for (const OpenTab& tab : context.tabs()) {
        if (to_lower(tab.title).find(filter) == std::string::npos) continue;
        page = page_title(tab.title, site_text, rule.strip);
        // With home set to "skip", a tab on the site's home page (no page title left after
        // page_title) is passed over, and later tabs are still tried.
        if (page.empty() && rule.home == "skip") continue;
        chosen = &tab;
        break;
    }
    if (chosen == nullptr) return std::nullopt;

    // The timer key is per rule, or per rule and page when timer_per_page is set; in that case
    // moving to another page gives a new key and so a fresh first_seen time.
    std::string key = "site:" + rule.id;
    if (rule.timer_per_page) {
        key += ':';
        key += page;
    }
    const std::uint64_t start =
        first_seen(context.start_times(), key, context.clock().unix_seconds());

    // A home page is shown as the plain "On <name>" activity when home is "site" or empty. With
    // any other value and a linked status, the status is filled with an empty title.
    const bool home_shows_site = page.empty() && (rule.home == "site" || rule.home.empty());
    if (linked == nullptr || home_shows_site) {
        Activity activity;
        activity.kind = ActivityKind::playing;
        activity.details = "On " + rule.name;
        activity.start = start;
        return activity;
    }

    // The address bar and the page image are slow: read them only for a status that shows them.
    std::optional<std::string> address;
    if (uses_placeholder(*linked, {"link", "image", "icon"})) {
        // The tab's window as this pass listed it: the address bar is found by its title and
        // process.
        for (const OpenWindow& window : context.windows()) {
            // The window is matched by its handle against the chosen tab's window, among the
            // windows listed earlier in this pass.
            if (window.window != chosen->window) continue;
            address = context.sources().address_bar.address_bar_url(window);
            break;
        }
    }
    std::string icon = site_favicon(address, site_text);
    std::optional<std::string> image;
    // The page image is fetched only when the status uses "image" and an address was read.
    // Otherwise the image fill-in falls back to the site icon.
    if (address && uses_placeholder(*linked, {"image"})) {
        image = context.sources().page_images.site_image(*address);
    }
    const FillIn fill_ins[] = {
        {"title", std::move(page)},      {"site", rule.name},
        {"app", chosen->browser},        {"link", address.value_or(std::string())},
        {"image", image.value_or(icon)}, {"icon", std::move(icon)}};
    return status_to_activity(*linked, start, fill_ins, std::nullopt, context.clock());
}

std::optional<Activity> media_content(MatchContext& context, const Rule& rule,
                                      const Status* linked) {
    const std::string filter = to_lower(trim_view(rule.matches));
    const MediaSession* chosen = nullptr;
    for (const MediaSession& session : context.media_sessions()) {
        if (!session.playing) continue;
        // An empty filter takes the first playing session. Paused sessions are never chosen.
        if (filter.empty() || to_lower(session.source).find(filter) != std::string::npos) {
            chosen = &session;
            break;
        }
    }
    if (chosen == nullptr) return std::nullopt;

    const std::uint64_t now = context.clock().unix_seconds();
    // The start implied by the reported position is now minus the position. For example, now 1000
    // with position 90 gives 910. A position beyond now gives 0 instead of wrapping.
    const std::uint64_t reported = chosen->position > now ? 0 : now - chosen->position;
    const std::uint64_t start =
        remember_start(context.start_times(), "media:" + chosen->title, reported);
    SourceTimes times{start, std::nullopt};
    // A length from the player can be anything: an end past the range is never reached.
    if (chosen->length != 0) times.end = saturating_add(start, chosen->length);

    if (linked == nullptr) {
        Activity activity;
        // A session without an artist is treated as watching, with "on <source>" as its state. One
        // with an artist is treated as listening, with the artist as its state.
        activity.kind = chosen->artist.empty() ? ActivityKind::watching : ActivityKind::listening;
        activity.details = chosen->title;
        activity.state = chosen->artist.empty() ? "on " + chosen->source : chosen->artist;
        activity.large_text = chosen->album;
        activity.start = times.start;
        activity.end = times.end;
        return activity;
    }
    const FillIn fill_ins[] = {{"title", chosen->title},
                               {"artist", chosen->artist},
                               {"album", chosen->album},
                               {"source", chosen->source},
                               {"app", chosen->source}};
    return status_to_activity(*linked, start, fill_ins, times, context.clock());
}

std::optional<Activity> movie_content(MatchContext& context, const Rule& rule,
                                      const Status* linked) {
    if (!context.settings().movie) return std::nullopt;
    const MovieNow& movie = *context.settings().movie;

    std::string link;
    // A link is made only for ids beginning with "tt". Any other value leaves the link empty,
    // which also means no IMDb button.
    if (movie.imdb.size() >= 2 && movie.imdb.starts_with("tt")) {
        link = std::string(imdb_title_page_base) + "/title/" + movie.imdb + "/";
    }
    // A non-zero paused_at means paused: no start or end is passed on, so no clock is shown.
    const bool paused = movie.paused_at != 0;
    std::optional<SourceTimes> times;
    if (!paused) {
        times = SourceTimes{movie.started, std::nullopt};
        // `started` and `length` come from settings.json: their sum must not wrap round.
        if (movie.length != 0) times->end = saturating_add(movie.started, movie.length);
    }

    if (linked == nullptr) {
        return movie_activity(movie.title, movie.line, movie.poster, link, times, paused);
    }
    const FillIn fill_ins[] = {{"title", movie.title},  {"line", movie.line},
                               {"year", movie.year},    {"poster", movie.poster},
                               {"image", movie.poster}, {"link", link},
                               {"app", rule.name}};
    Activity activity =
        status_to_activity(*linked, movie.started, fill_ins, times, context.clock());
    // status_to_activity may set times of its own from the status, so both are cleared afterwards
    // to keep a paused movie without a clock.
    if (paused) {
        activity.start.reset();
        activity.end.reset();
    }
    return activity;
}

std::optional<Activity> trakt_content(MatchContext& context, const Status* linked) {
    const std::optional<TraktWatching> watching = context.sources().trakt.fetch_trakt_watching();
    if (!watching) return std::nullopt;

    // Trakt's start and end are passed on as given; the link fill-in is the imdb value as Trakt
    // returned it, empty when absent.
    const SourceTimes times{watching->started, watching->ends};
    const std::string poster = watching->poster.value_or(std::string());
    const std::string link = watching->imdb.value_or(std::string());
    if (linked == nullptr) {
        return movie_activity(watching->title, watching->line, poster, link, times, false);
    }
    const FillIn fill_ins[] = {{"title", watching->title},
                               {"line", watching->line},
                               {"year", watching->year},
                               {"poster", poster},
                               {"image", poster},
                               {"link", link},
                               {"app", "Trakt"}};
    return status_to_activity(*linked, watching->started, fill_ins, times, context.clock());
}

std::optional<Activity> league_content(MatchContext& context, const Status* linked) {
    // The League source is handed this pass's process list.
    const std::optional<LeagueNow> league =
        context.sources().league.fetch_league_now(context.processes());
    if (!league) return std::nullopt;
    return league_activity(*league, context.settings().league, linked, context.start_times(),
                           context.phase_timer(), context.clock());
}

}  // namespace

const std::vector<OpenWindow>& MatchContext::windows() {
    // The result is kept in the optional, so later rules in the same context reuse this listing
    // even if windows change meanwhile.
    if (!m_windows) m_windows = m_sources.windows.list_open_windows();
    return *m_windows;
}

const std::vector<OpenTab>& MatchContext::tabs() {
    // Tabs are derived from the same cached window list, so windows() is read first and shared
    // with the other matchers.
    if (!m_tabs) m_tabs = m_sources.tabs.tabs_from_windows(m_processes, windows());
    return *m_tabs;
}

const std::vector<MediaSession>& MatchContext::media_sessions() {
    if (!m_media_sessions) m_media_sessions = m_sources.media.read_media_sessions();
    return *m_media_sessions;
}

// The keys are index-aligned with m_processes.processes; app_content uses an index into one as an
// index into the other.
const std::vector<std::string>& MatchContext::program_keys() {
    // Lower-cased once per pass rather than once per app rule.
    if (!m_program_keys) {
        std::vector<std::string> keys;
        keys.reserve(m_processes.processes.size());
        for (const ProcessInfo& process : m_processes.processes) {
            keys.emplace_back(program_key(to_lower(process.name)));
        }
        m_program_keys = std::move(keys);
    }
    return *m_program_keys;
}

std::string exe_key(std::string_view exe_entry) {
    return std::string(program_key(to_lower(trim_view(exe_entry))));
}

// Returns the first index at or after from whose key is one of exe_keys. A from at or past the end
// gives none, which ends the caller's loop.
std::optional<std::size_t> find_process_by_exe(std::span<const std::string> process_keys,
                                               std::span<const std::string> exe_keys,
                                               std::size_t from) {
    for (std::size_t index = from; index < process_keys.size(); ++index) {
        const std::string& key = process_keys[index];
        if (std::find(exe_keys.begin(), exe_keys.end(), key) != exe_keys.end()) return index;
    }
    return std::nullopt;
}

Activity tag_rule_activity(const Settings& settings, const Status* linked_status, const Rule& rule,
                           Activity content) {
    content.app_id = pick_app_id(settings, linked_status, rule.app_id);
    content.label = rule.name;
    content.rule_id = rule.id;
    // The source is the rule's kind, which engine.cpp checks ("league", "movie", "trakt", "media")
    // to decide whether away may replace the activity.
    content.source = rule.kind;
    return content;
}

Activity movie_activity(std::string_view title, std::string_view line, std::string_view poster,
                        std::string_view link, const std::optional<SourceTimes>& times,
                        bool paused) {
    Activity activity;
    activity.kind = ActivityKind::watching;
    activity.details = title;
    activity.large_text = title;
    activity.large_image = poster;
    // A paused item's state is "Paused · " followed by the line, passed through tidy_separators.
    if (paused) {
        std::string state = "Paused \u00b7 ";
        state += line;
        activity.state = tidy_separators(state);
    } else {
        activity.state = line;
    }
    // The button is added only for a non-empty link, with the link used unchanged as its URL.
    if (!link.empty()) activity.buttons.push_back(Button{"View on IMDb", std::string(link)});
    if (times) {
        activity.start = times->start;
        activity.end = times->end;
    }
    return activity;
}

// Kinds are compared exactly. An unknown kind matches nothing, so the caller moves on to the next
// rule.
std::optional<Activity> rule_activity(MatchContext& context, const Rule& rule) {
    const Status* linked = find_status(context.settings(), rule.status);
    std::optional<Activity> content;
    if (rule.kind == "app") {
        content = app_content(context, rule, linked);
    } else if (rule.kind == "site") {
        content = site_content(context, rule, linked);
    } else if (rule.kind == "media") {
        content = media_content(context, rule, linked);
    } else if (rule.kind == "movie") {
        content = movie_content(context, rule, linked);
    } else if (rule.kind == "trakt") {
        content = trakt_content(context, linked);
    } else if (rule.kind == "league") {
        content = league_content(context, linked);
    }
    if (!content) return std::nullopt;
    return tag_rule_activity(context.settings(), linked, rule, std::move(*content));
}

}  // namespace vantorel
