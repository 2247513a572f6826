#pragma once
// What the presence engine asks of the activity sources, and the records they answer with.
// Each source is a small interface; the engine gets references to them from the composition
// root and tests give it fakes. All calls block the calling thread (the engine thread) until
// the source has its answer; none throws.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/address_bar.hpp"
#include "platform/media_sessions.hpp"
#include "platform/process_table.hpp"
#include "platform/window_list.hpp"

namespace vantorel {

// One browser tab.
struct OpenTab {
    std::string browser;  // display name: "Google Chrome", "Mozilla Firefox", ...
    std::string title;    // cleaned of the browser's name, profile and counters
    std::string site;     // a site name; not used by the engine
    WindowHandle window = 0;

    bool operator==(const OpenTab&) const = default;
};

// What Trakt reports as playing now for the user's account.
struct TraktWatching {
    std::string title;
    std::string line;  // "S1 E2 · Name" for an episode, the year for a film
    std::string year;
    std::optional<std::string> poster;  // poster image address
    std::optional<std::string> imdb;    // address of the title's IMDb page
    std::uint64_t started = 0;          // Unix seconds
    std::uint64_t ends = 0;             // Unix seconds

    bool operator==(const TraktWatching&) const = default;
};

// The newest game of the player's recent history that lasted 300 s or more.
struct LastGame {
    bool won = false;
    std::int64_t kills = 0;
    std::int64_t deaths = 0;
    std::int64_t assists = 0;
    std::string champion;
    std::int64_t ended = 0;  // Unix milliseconds

    bool operator==(const LastGame&) const = default;
};

struct RiotId {
    std::string name;
    std::string tag;

    bool operator==(const RiotId&) const = default;
};

struct Kda {
    std::int64_t kills = 0;
    std::int64_t deaths = 0;
    std::int64_t assists = 0;

    bool operator==(const Kda&) const = default;
};

struct LobbySize {
    std::uint32_t members = 0;
    std::uint32_t maximum = 0;

    bool operator==(const LobbySize&) const = default;
};

// The League client's snapshot.
struct LeagueNow {
    std::string phase;  // game-flow phase as the client names it: "Lobby", "InProgress", ...
    std::string queue;
    std::int64_t champion_id = 0;  // 0 when none
    std::string champion;          // empty when the id has no name
    std::optional<LobbySize> party;  // only in Lobby, Matchmaking and ReadyCheck
    std::string tier;                // ranked solo queue; empty when unranked
    std::string division;
    std::int64_t lp = 0;
    std::int64_t icon = 0;  // profile icon id
    RiotId riot_id;
    std::string region;
    std::optional<LastGame> last_game;
    std::optional<std::uint64_t> game_time;  // seconds since the game began
    std::optional<Kda> kda;

    bool operator==(const LeagueNow&) const = default;
};

class BrowserTabs {
public:
    virtual ~BrowserTabs() = default;
    // One tab per distinct cleaned title, in window-list order, from the windows of the known
    // browser programs; private windows are skipped.
    virtual std::vector<OpenTab> tabs_from_windows(const ProcessList& processes,
                                                   const std::vector<OpenWindow>& windows) const = 0;
};

class PageImages {
public:
    virtual ~PageImages() = default;
    // The preview image address of a web page, or none. May fetch the page (cached).
    virtual std::optional<std::string> site_image(const std::string& page_address) = 0;
};

class LeagueSource {
public:
    virtual ~LeagueSource() = default;
    // The client's snapshot, or none when no client runs or it does not answer.
    virtual std::optional<LeagueNow> fetch_league_now(const ProcessList& processes) = 0;
};

class TraktSource {
public:
    virtual ~TraktSource() = default;
    // What the user's Trakt account is watching now, or none.
    virtual std::optional<TraktWatching> fetch_trakt_watching() = 0;
};

// The sources one engine is given. References stay valid for the engine's life.
struct ActivitySources {
    const WindowList& windows;
    const BrowserTabs& tabs;
    const AddressBar& address_bar;
    PageImages& page_images;
    const MediaSessions& media;
    LeagueSource& league;
    TraktSource& trakt;
};

}  // namespace vantorel
