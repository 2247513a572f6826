#include "league/league_snapshot.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "core/clock.hpp"
#include "core/lenient_json.hpp"
#include "core/unicode.hpp"

namespace vantorel {

namespace {

using lenient_json::integer_of;
using lenient_json::member;
using lenient_json::seconds_of;
using lenient_json::text_of;
using lenient_json::unsigned_of;
using nlohmann::json;

// Games shorter than this (remakes) are not anyone's last game.
constexpr std::int64_t shortest_counted_game = 300;
constexpr std::uint32_t default_lobby_size = 5;

bool is_one_of(std::string_view phase, std::initializer_list<std::string_view> phases) {
    return std::find(phases.begin(), phases.end(), phase) != phases.end();
}

// A Unix time in milliseconds from the client's numbers, held at the ends of the range
// instead of wrapping when the client sends nonsense.
std::int64_t saturating_end(std::int64_t created_millis, std::int64_t duration_seconds) {
    return saturating_add(created_millis, saturating_mul(duration_seconds, std::int64_t{1000}));
}

// Everything before the first '#', lower-cased: "Name#EUW" and "name" are the same player.
std::string player_key(std::string_view riot_name) {
    return to_lower(riot_name.substr(0, riot_name.find('#')));
}

std::string queue_name(const json& session) {
    const json& queue = member(member(session, "gameData"), "queue");
    for (const char* key : {"description", "shortName"}) {
        std::string text = text_of(member(queue, key));
        if (!text.empty()) return text;
    }
    return text_of(member(queue, "gameMode"));
}

std::optional<LobbySize> lobby_party(const json& lobby) {
    const json& members = member(lobby, "members");
    const std::uint32_t count =
        members.is_array() ? static_cast<std::uint32_t>(std::min<std::size_t>(
                                 members.size(), std::numeric_limits<std::uint32_t>::max()))
                           : 0;
    if (count == 0) return std::nullopt;
    std::uint32_t size = default_lobby_size;
    const json& configured = member(member(lobby, "gameConfig"), "maxLobbySize");
    if (const auto configured_size = unsigned_of(configured)) {
        size = static_cast<std::uint32_t>(*configured_size);
    }
    return LobbySize{count, std::max(size, count)};
}

std::int64_t champ_select_champion(const json& champ_select) {
    const std::int64_t cell = integer_of(member(champ_select, "localPlayerCellId")).value_or(-1);
    const json& team = member(champ_select, "myTeam");
    if (!team.is_array()) return 0;
    for (const auto& player : team) {
        if (integer_of(member(player, "cellId")).value_or(0) == cell) {
            return integer_of(member(player, "championId")).value_or(0);
        }
    }
    return 0;
}

// The first entry of a team whose puuid is the user's.
const json* find_player_in_team(const json& team, const std::string& puuid) {
    if (!team.is_array()) return nullptr;
    for (const auto& player : team) {
        if (text_of(member(player, "puuid")) == puuid) return &player;
    }
    return nullptr;
}

// The user's entry in the session's two teams.
const json* find_local_player(const json& game_data, const std::string& puuid) {
    if (const json* player = find_player_in_team(member(game_data, "teamOne"), puuid)) {
        return player;
    }
    return find_player_in_team(member(game_data, "teamTwo"), puuid);
}

std::optional<std::int64_t> selection_champion_id(const json& game_data, const std::string& puuid) {
    const json& selections = member(game_data, "playerChampionSelections");
    if (!selections.is_array()) return std::nullopt;
    for (const auto& selection : selections) {
        if (text_of(member(selection, "puuid")) == puuid) {
            return integer_of(member(selection, "championId"));
        }
    }
    return std::nullopt;
}

std::int64_t player_champion_id(const json& session, const std::string& puuid) {
    const json& game_data = member(session, "gameData");
    if (const json* player = find_local_player(game_data, puuid)) {
        if (auto id = integer_of(member(*player, "championId"))) return *id;
    }
    return selection_champion_id(game_data, puuid).value_or(0);
}

// The score in the live player list of the player named `me`, or none.
std::optional<Kda> find_live_player_score(const json& players, const std::string& me) {
    if (!players.is_array()) return std::nullopt;
    for (const auto& player : players) {
        constexpr std::array<const char*, 3> name_keys = {"riotIdGameName", "summonerName",
                                                          "riotId"};
        const bool is_me = std::any_of(name_keys.begin(), name_keys.end(), [&](const char* key) {
            return player_key(text_of(member(player, key))) == me;
        });
        if (!is_me) continue;
        const json& scores = member(player, "scores");
        return Kda{integer_of(member(scores, "kills")).value_or(0),
                   integer_of(member(scores, "deaths")).value_or(0),
                   integer_of(member(scores, "assists")).value_or(0)};
    }
    return std::nullopt;
}

// A live match data read within the snapshot's budget; an error once it is spent.
Result<json> live_read(const LeagueClient& client, const RequestBudget& budget,
                       std::string_view path) {
    const auto left = budget.left();
    if (!left) return fail("no time left");
    return client.live_data_get(path, left);
}

// The running match's time and the user's score. All three reads must answer; the first that
// does not ends the step with nothing.
void read_live_match(const LeagueClient& client, const RequestBudget& budget, LeagueNow& now) {
    const Result<json> stats = live_read(client, budget, "/gamestats");
    if (!stats) return;
    const std::uint64_t game_time = seconds_of(member(*stats, "gameTime"));
    const Result<json> active = live_read(client, budget, "/activeplayername");
    if (!active) return;
    const std::string me = player_key(text_of(*active));
    const Result<json> players = live_read(client, budget, "/playerlist");
    if (!players) return;
    now.kda = find_live_player_score(*players, me);
    now.game_time = game_time;
}

// The newest game of the history, when it lasted long enough to count.
std::optional<LastGame> last_game_of(const json& history, const LeagueClient& client,
                                     ChampionNameCache& names, const LeagueConnection& connection,
                                     const RequestBudget& budget) {
    const json& games = member(member(history, "games"), "games");
    if (!games.is_array() || games.empty()) return std::nullopt;
    const json* newest = nullptr;
    std::int64_t newest_created = 0;
    for (const auto& game : games) {
        const std::int64_t created = integer_of(member(game, "gameCreation")).value_or(0);
        // ">=": of two games created at the same moment the later one in the list counts.
        if (newest == nullptr || created >= newest_created) {
            newest = &game;
            newest_created = created;
        }
    }
    const auto duration = integer_of(member(*newest, "gameDuration"));
    if (!duration || *duration < shortest_counted_game) return std::nullopt;
    const json& participants = member(*newest, "participants");
    if (!participants.is_array() || participants.empty()) return std::nullopt;
    const json& player = participants.front();
    const json& stats = member(player, "stats");

    LastGame last;
    const json& win = member(stats, "win");
    last.won = win.is_boolean() && win.get<bool>();
    last.kills = integer_of(member(stats, "kills")).value_or(0);
    last.deaths = integer_of(member(stats, "deaths")).value_or(0);
    last.assists = integer_of(member(stats, "assists")).value_or(0);
    last.ended = saturating_end(newest_created, *duration);
    last.champion = names.champion_name(
        client, connection, integer_of(member(player, "championId")).value_or(0), &budget);
    return last;
}

const Clock& system_clock() {
    static const SystemClock clock;
    return clock;
}

}  // namespace

League::League(LeagueEndpoints endpoints)
    : m_clock(endpoints.clock != nullptr ? *endpoints.clock : system_clock()),
      m_snapshot_budget(endpoints.snapshot_budget),
      m_client(std::move(endpoints)) {}

std::optional<LeagueNow> League::fetch_league_now(const ProcessList& processes) {
    const std::optional<LeagueConnection> connection = m_client.find_lockfile(processes);
    if (!connection) return std::nullopt;
    // One bound for every request below together: a client that answers its phase and then
    // stalls costs the caller this much, not the client's time-out for each read.
    const RequestBudget budget(m_clock, m_snapshot_budget);

    // A read of the local interface within the budget; an error once it is spent.
    const auto request = [&](std::string_view path) -> Result<json> {
        const auto left = budget.left();
        if (!left) return fail("no time left");
        return m_client.league_api_get(*connection, path, left);
    };
    const Result<json> phase = request("/lol-gameflow/v1/gameflow-phase");
    if (!phase) return std::nullopt;

    // Any other read that fails, or is not answered within the budget, counts as an answer of
    // null: its fields keep their defaults.
    const auto read = [&](std::string_view path) {
        Result<json> answer = request(path);
        return answer ? std::move(*answer) : json();
    };

    LeagueNow now;
    now.phase = text_of(*phase);
    const json session = read("/lol-gameflow/v1/session");
    now.queue = queue_name(session);

    const json summoner = read("/lol-summoner/v1/current-summoner");
    const std::string puuid = text_of(member(summoner, "puuid"));
    now.icon = integer_of(member(summoner, "profileIconId")).value_or(0);
    now.riot_id =
        RiotId{text_of(member(summoner, "gameName")), text_of(member(summoner, "tagLine"))};

    now.region = text_of(member(read("/riotclient/region-locale"), "region"));

    const json ranked = read("/lol-ranked/v1/current-ranked-stats");
    const json& solo = member(member(ranked, "queueMap"), "RANKED_SOLO_5x5");
    now.tier = text_of(member(solo, "tier"));
    now.division = text_of(member(solo, "division"));
    now.lp = integer_of(member(solo, "leaguePoints")).value_or(0);

    if (is_one_of(now.phase, {"Lobby", "Matchmaking", "ReadyCheck"})) {
        now.party = lobby_party(read("/lol-lobby/v2/lobby"));
    } else if (now.phase == "ChampSelect") {
        now.champion_id = champ_select_champion(read("/lol-champ-select/v1/session"));
    } else if (is_one_of(now.phase, {"InProgress", "Reconnect", "WaitingForStats", "PreEndOfGame",
                                     "EndOfGame"})) {
        now.champion_id = player_champion_id(session, puuid);
        if (is_one_of(now.phase, {"InProgress", "Reconnect"})) {
            read_live_match(m_client, budget, now);
        }
    }

    if (now.champion_id > 0) {
        now.champion = m_champions.champion_name(m_client, *connection, now.champion_id, &budget);
    }

    if (is_one_of(now.phase,
                  {"", "None", "Lobby", "WaitingForStats", "PreEndOfGame", "EndOfGame"})) {
        now.last_game = last_game_of(read("/lol-match-history/v1/products/lol/current-summoner/"
                                          "matches?begIndex=0&endIndex=19"),
                                     m_client, m_champions, *connection, budget);
    }
    return now;
}

}  // namespace vantorel
