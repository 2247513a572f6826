#pragma once
// The settings model: plain records with value semantics, one `Settings` per process held by
// the settings store (settings/settings_store.hpp). Every copy is a deep copy. Field order is
// the order of the keys in settings.json, in backups and in the page's copy, and the order of
// the values in the array form that the readers accept.
//
// Member initialisers are the values a record takes for a key that is missing. `Settings{}`
// holds no statuses or rules; the real defaults, with the ready-made catalogue, come from
// `default_settings()`.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel {

// The version of the ready-made catalogue that current settings are brought up to.
inline constexpr std::uint32_t current_ready_version = 3;

// The `group` that marks a status of the ready-made catalogue (exact, case-sensitive).
inline constexpr std::string_view ready_made_group = "Ready-made";

// A Discord application the user registered.
struct DiscordApp {
    std::string id;  // decimal digits, or empty
    std::string name;

    bool operator==(const DiscordApp&) const = default;
};

// One link button of a status; both texts are fill-in templates.
struct Button {
    std::string label;
    std::string url;

    bool operator==(const Button&) const = default;
};

// A template of one Discord activity. The texts from `title` to `small_text` and the buttons'
// texts may hold fill-in groups such as "{title}" or "{artist|source}".
struct Status {
    std::string id;
    std::string name;  // the user's label; never sent to Discord
    std::string kind;  // "playing", "listening", "watching", "competing"; anything else plays
    std::string title;
    std::string details;
    std::string state;
    std::string large_image;
    std::string large_text;
    std::string small_image;
    std::string small_text;
    std::vector<Button> buttons;
    bool timer = false;
    std::uint64_t length = 0;  // seconds; 0 shows the elapsed time
    std::string app_id;        // blank inherits
    std::string group;         // "Ready-made" for catalogue entries

    bool operator==(const Status&) const = default;
};

// One entry of the follow list.
struct Rule {
    std::string id;
    std::string kind;  // "app", "site", "media", "movie", "trakt", "league"
    bool on = false;
    std::string name;
    std::vector<std::string> exes;  // app rules: program file names
    std::string matches;
    std::string strip;  // site rules: comma-separated texts cut from the tab title
    std::string home;   // site rules: "site" (also empty), "same", "skip"
    bool timer_per_page = false;
    std::string status;  // id of a Status, or empty for the kind's built-in activity
    std::string app_id;
    std::string ready;  // catalogue row id of a ready-made rule, else empty

    bool operator==(const Rule&) const = default;
};

// The details and state templates of the League activity for one client phase.
struct PhaseLines {
    std::string phase;  // "client", "lobby", "queue", "found", "select", "game", "ended"
    std::string details;
    std::string state;

    bool operator==(const PhaseLines&) const = default;
};

// The seven built-in rows, client to ended; a fresh list on every call.
std::vector<PhaseLines> default_phase_lines();

// How League of Legends activity is shown.
struct LeagueOptions {
    bool show_rank = true;
    bool show_kda = true;
    bool show_last = true;
    bool show_profile_button = true;
    bool show_champion = true;
    std::string title = "League \u00b7 {region}";
    std::vector<PhaseLines> lines = default_phase_lines();
    std::vector<std::string> chat_presets;

    bool operator==(const LeagueOptions&) const = default;
};

// The away setting.
struct Idle {
    bool on = false;
    std::uint64_t minutes = 10;  // stored as given; the engine counts below 1 as 1
    std::string status;

    bool operator==(const Idle&) const = default;
};

// One queued episode of a show.
struct Episode {
    std::uint32_t season = 0;
    std::uint32_t episode = 0;
    std::string name;

    bool operator==(const Episode&) const = default;
};

// The film or episode the movie timer runs. All times are Unix seconds, lengths seconds.
struct MovieNow {
    std::string imdb;
    std::string kind;  // "movie" or "series"
    std::string title;
    std::string line;
    std::string year;
    std::string poster;
    std::uint64_t length = 0;  // 0: no length, never ends by itself
    std::uint64_t started = 0;
    std::uint64_t paused_at = 0;  // 0: playing
    std::vector<Episode> next;
    bool autoplay = false;

    bool operator==(const MovieNow&) const = default;
};

// A title the user started lately from the movie page.
struct RecentTitle {
    std::string id;
    std::string kind;
    std::string title;
    std::string poster;
    std::string year;

    bool operator==(const RecentTitle&) const = default;
};

// Everything the user configures, and the movie timer's running state.
struct Settings {
    std::string mode = "follow";  // "follow", "custom", "off"
    std::string status;           // id of the custom status
    std::string fallback;         // id of the status shown when no rule matches
    std::uint64_t paused_until = 0;
    std::string default_app;
    std::vector<DiscordApp> apps;
    std::vector<Status> statuses;
    std::vector<Rule> rules;
    LeagueOptions league;
    Idle idle;
    std::optional<MovieNow> movie;
    std::vector<RecentTitle> recent;  // newest first
    std::string trakt_id;
    std::string trakt_secret;
    bool close_to_tray = true;
    std::string theme = "midnight";
    std::string lang = "en";
    std::uint32_t ready_version = current_ready_version;

    bool operator==(const Settings&) const = default;
};

// The defaults: the ready-made catalogue's statuses and rules, "status" the id of its first
// status ("mine-chilling"). Built afresh on every call; cannot fail.
Settings default_settings();

// The keys of the settings document's top level ("mode" ... "readyVersion"), one per field of
// `Settings`, in field order: the keys the readers and writers use, spelt nowhere else.
std::span<const std::string_view> settings_keys();

}  // namespace vantorel
