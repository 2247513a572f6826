/*
 * Builds the ready-made statuses and rules from fixed tables, merges them into stored settings and
 * compares stored rules with generated ones. ready_status and ready_rule give every entry the id
 * "ready-" plus its short id. Each site and program yields a status and a rule sharing that id, so
 * a rule's status field points at its status. merge_ready_made only appends, keyed by id or by the
 * rule's ready field. rule_is_untouched lets callers tell generated rules from ones the user
 * edited.
 */
#include "settings/catalogue.hpp"

#include <algorithm>
#include <string>

#include "settings/favicon.hpp"

namespace vantorel {

namespace {

// One streaming site: a status and a site rule each.
struct ReadySite {
    std::string_view id;
    std::string_view name;  // also the text sought in tab titles
    std::string_view strip;
    std::string_view kind;
    std::string_view details;
    std::string_view state;
    // When set, the rule's home becomes "same" and timer_per_page is off; otherwise home is "site"
    // and the timer restarts per page.
    bool home_same;
    // Adds one button labelled "Open on " plus the name, pointing at "{link}".
    bool button;
    std::string_view domain;  // whose favicon is the status's small image
};

// One desktop program: a status and an app rule each.
struct ReadyApp {
    std::string_view id;
    std::string_view name;
    std::string_view exe;
    std::string_view details;
    bool on;
    std::string_view domain;  // the maker's, whose favicon is the large image
};

// Eight sites, each giving one status and one site rule in table order, after the starter entries
// and the first three rules.
constexpr ReadySite ready_sites[] = {
    {"youtube", "YouTube", "", "watching", "{title}", "on YouTube", false, true, "youtube.com"},
    {"netflix", "Netflix", "", "watching", "Watching Netflix", "", true, false, "netflix.com"},
    {"crunchyroll", "Crunchyroll", "Watch ", "watching", "{title}", "on Crunchyroll", false, true,
     "crunchyroll.com"},
    {"twitch", "Twitch", "", "watching", "{title}", "on Twitch", false, true, "twitch.tv"},
    {"disney", "Disney+", "", "watching", "{title}", "on Disney+", false, false, "disneyplus.com"},
    {"prime", "Prime Video", "Prime Video: ", "watching", "{title}", "on Prime Video", false, false,
     "primevideo.com"},
    {"max", "Max", "", "watching", "{title}", "on Max", false, false, "max.com"},
    {"ytmusic", "YouTube Music", "", "listening", "{title}", "on YouTube Music", false, false,
     "music.youtube.com"},
};

// Five programs; `on` sets whether each rule starts enabled, so the last one starts off.
constexpr ReadyApp ready_apps[] = {
    {"vscode", "Visual Studio Code", "code.exe", "Writing code", true, "code.visualstudio.com"},
    {"photoshop", "Photoshop", "photoshop.exe", "Editing pictures", true, "adobe.com"},
    {"blender", "Blender", "blender.exe", "Making 3D things", true, "blender.org"},
    {"figma", "Figma", "figma.exe", "Designing", true, "figma.com"},
    {"obs", "OBS Studio", "obs64.exe", "Recording / streaming", false, "obsproject.com"},
};

// Unlike ready_status, the id is taken as given, with no "ready-" prefix, and no group is set.
// Kind is always "playing", with the timer on.
Status starter_status(std::string_view id, std::string_view name, std::string_view details,
                      std::string_view state) {
    Status status;
    status.id = id;
    status.name = name;
    status.kind = "playing";
    status.details = details;
    status.state = state;
    status.timer = true;
    return status;
}

// Example: "vlc" gives "ready-vlc".
std::string ready_id(std::string_view id) {
    std::string ready = "ready-";
    ready += id;
    return ready;
}

}  // namespace

Status ready_status(std::string_view id, std::string_view name, std::string_view kind,
                    std::string_view title, std::string_view details, std::string_view state,
                    std::string_view large_image) {
    Status status;
    status.id = ready_id(id);
    status.name = name;
    status.kind = kind;
    status.title = title;
    status.details = details;
    status.state = state;
    status.large_image = large_image;
    status.large_text = name;
    status.timer = true;
    status.group = ready_made_group;
    return status;
}

// `ready` keeps the bare id, which merge_ready_made also matches on when a stored rule has another
// id.
Rule ready_rule(std::string_view id, std::string_view kind, std::string_view name, bool on) {
    Rule rule;
    rule.id = ready_id(id);
    rule.kind = kind;
    rule.on = on;
    rule.name = name;
    rule.ready = id;
    return rule;
}

ReadyMade ready_made_catalogue() {
    ReadyMade catalogue;
    auto& statuses = catalogue.statuses;
    auto& rules = catalogue.rules;
    // Statuses: 2 starters, 8 sites and 5 programs make 15. Rules: 3 first, 8 sites, 2 media and 5
    // programs make 18.
    statuses.reserve(15);
    rules.reserve(18);

    statuses.push_back(
        starter_status("mine-chilling", "Just chilling", "Just chilling", "Don't mind me"));
    statuses.push_back(starter_status("mine-brb", "Away", "Away from keyboard", "Back soon"));

    rules.push_back(ready_rule("movie", "movie", "Movie or show I started here", true));
    rules.push_back(ready_rule("league", "league", "League of Legends", true));
    rules.push_back(
        ready_rule("trakt", "trakt", "Watching on Trakt (Stremio, Plex, Kodi\u2026)", false));

    for (const ReadySite& site : ready_sites) {
        // The site's name serves as both name and title. The large image stays the literal
        // "{image}" text, and the site's favicon becomes the small image.
        Status status = ready_status(site.id, site.name, site.kind, site.name, site.details,
                                     site.state, "{image}");
        status.small_image = favicon_url(site.domain);
        status.small_text = site.name;
        if (site.button) {
            status.buttons.push_back(Button{"Open on " + std::string(site.name), "{link}"});
        }
        statuses.push_back(std::move(status));

        Rule rule = ready_rule(site.id, "site", site.name, true);
        // The rule matches on the site's name, the same text the status uses as its title.
        rule.matches = site.name;
        rule.strip = site.strip;
        rule.home = site.home_same ? "same" : "site";
        rule.timer_per_page = !site.home_same;
        rule.status = ready_id(site.id);
        rules.push_back(std::move(rule));
    }

    // The first media rule is narrowed by a matches text. The second has none and starts off.
    Rule vlc = ready_rule("vlc", "media", "VLC (now playing)", true);
    vlc.matches = "vlc";
    rules.push_back(std::move(vlc));
    rules.push_back(
        ready_rule("media", "media", "Anything playing in Windows (music, video)", false));

    for (const ReadyApp& app : ready_apps) {
        // Programs get no state and no small image; the maker's favicon is the large image.
        statuses.push_back(ready_status(app.id, app.name, "playing", app.name, app.details, "",
                                        favicon_url(app.domain)));
        Rule rule = ready_rule(app.id, "app", app.name, app.on);
        rule.exes.emplace_back(app.exe);
        rule.status = ready_id(app.id);
        rules.push_back(std::move(rule));
    }
    return catalogue;
}

void merge_ready_made(Settings& settings) {
    ReadyMade catalogue = ready_made_catalogue();
    // Each lookup scans the stored list, so stored entries keep their order and position and
    // catalogue entries land after them.
    for (Status& status : catalogue.statuses) {
        const bool present = std::any_of(settings.statuses.begin(), settings.statuses.end(),
                                         [&](const Status& s) { return s.id == status.id; });
        if (!present) settings.statuses.push_back(std::move(status));
    }
    for (Rule& rule : catalogue.rules) {
        const bool present =
            std::any_of(settings.rules.begin(), settings.rules.end(), [&](const Rule& r) {
                // A stored rule with a different id but the same non-empty `ready` also blocks the
                // catalogue rule from being added again.
                return r.id == rule.id || (!rule.ready.empty() && r.ready == rule.ready);
            });
        if (!present) settings.rules.push_back(std::move(rule));
    }
}

// Compares every field the catalogue sets except `on`, so a rule the user only switched on or off
// still counts as untouched. Any other change, such as an added exe, makes it differ.
bool rule_is_untouched(const Rule& stored, const Rule& generated) {
    return stored.id == generated.id && stored.kind == generated.kind &&
           stored.name == generated.name && stored.exes == generated.exes &&
           stored.matches == generated.matches && stored.strip == generated.strip &&
           stored.home == generated.home && stored.timer_per_page == generated.timer_per_page &&
           stored.status == generated.status && stored.app_id == generated.app_id &&
           stored.ready == generated.ready;
}

}  // namespace vantorel
