/*
 * Builds the League rule's activity from a snapshot of the League client. The client's phase text
 * is first reduced to one of seven keys, and the snapshot is turned into nine named fill-ins. Then
 * either a linked status is filled with those fill-ins, or a built-in activity is assembled from
 * per-phase template lines, a champion or profile icon, a rank emblem, a profile button and a
 * party. Every call records the phase in the phase timer, and while the client reports a game time
 * it also records the game's start in the start times. The queue and game clocks are taken from
 * those records.
 */
#include "engine/league_activity.hpp"

#include <optional>

#include "core/unicode.hpp"
#include "core/utf8.hpp"
#include "engine/status_activity.hpp"
#include "net/url_encoding.hpp"

namespace vantorel {

namespace {

constexpr std::string_view league_name = "League of Legends";
constexpr std::string_view asset_base = "https://raw.communitydragon.org/latest/plugins";
constexpr std::string_view profile_base = "https://op.gg/lol/summoners/";
// A last game counts as recent while less than 6 hours have passed since it ended.
constexpr std::uint64_t recent_game_millis = 6ULL * 60 * 60 * 1000;

// Full Unicode upper-casing, one character at a time (upper-casing needs no context).
std::string to_upper(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        // The decoded value is discarded; decode only moves pos past one encoded character, and
        // the bytes between start and pos are upper-cased together.
        utf8::decode(text, pos);
        out += to_upper_first(text.substr(start, pos - start));
    }
    return out;
}

// A tier of "NONE" is not ranked, so it gets no rank text or emblem, yet the lp fill-in still
// shows its points because that fill-in only needs a non-empty tier.
bool is_ranked(const LeagueNow& league) { return !league.tier.empty() && league.tier != "NONE"; }

// For example, 5, 2 and 7 give "5/2/7".
std::string score(std::int64_t kills, std::int64_t deaths, std::int64_t assists) {
    return std::to_string(kills) + "/" + std::to_string(deaths) + "/" + std::to_string(assists);
}

// The tier arrives upper-case and is shown with only its first letter capitalised: "GOLD", "II"
// and 45 give "Gold II · 45 LP". The three top tiers have no division, so "MASTER" with 120 gives
// "Master · 120 LP".
std::string rank_text(const LeagueNow& league) {
    std::string text = to_upper_first(to_lower(league.tier));
    if (league.tier != "MASTER" && league.tier != "GRANDMASTER" && league.tier != "CHALLENGER") {
        text += ' ';
        text += league.division;
    }
    text += " \u00b7 ";
    text += std::to_string(league.lp);
    text += " LP";
    return text;
}

bool is_recent(const LastGame& game, std::uint64_t now_seconds) {
    const std::uint64_t now_millis = saturating_mul(now_seconds, 1000);
    // The end comes from the client: a value far before 1970 must not overflow the difference.
    if (game.ended < 0) {
        // The negation is done on ended + 1 so that the most negative int64 cannot overflow. An
        // end of -1 gives 1 ms before the epoch, and the distance to now is now_millis plus that
        // amount.
        const std::uint64_t before_epoch = static_cast<std::uint64_t>(-(game.ended + 1)) + 1;
        return saturating_add(now_millis, before_epoch) < recent_game_millis;
    }
    const auto ended = static_cast<std::uint64_t>(game.ended);
    // A game that ended in the future counts as recent.
    if (ended >= now_millis) return true;
    return now_millis - ended < recent_game_millis;
}

// With no champion name the result is, for example, "Last game: Lost · 2/6/4".
std::string last_game_text(const LastGame& game) {
    std::string text = "Last game: ";
    text += game.won ? "Won" : "Lost";
    text += " \u00b7 ";
    text += score(game.kills, game.deaths, game.assists);
    if (!game.champion.empty()) {
        text += " \u00b7 ";
        text += game.champion;
    }
    return text;
}

// The user's own lines win over the built-in ones, and the first entry with the key is taken. A
// key found in neither list gives empty details and state.
PhaseLines phase_line(const LeagueOptions& options, std::string_view key) {
    for (const PhaseLines& line : options.lines) {
        if (line.phase == key) return line;
    }
    for (PhaseLines& line : default_phase_lines()) {
        if (line.phase == key) return std::move(line);
    }
    return PhaseLines{std::string(key), {}, {}};
}

}  // namespace

// "Reconnect" is treated as playing, and all three end-of-game phases share "ended".
std::string_view league_phase_key(std::string_view phase) {
    if (phase == "Lobby") return "lobby";
    if (phase == "Matchmaking") return "queue";
    if (phase == "ReadyCheck") return "found";
    if (phase == "ChampSelect") return "select";
    if (phase == "InProgress" || phase == "Reconnect") return "game";
    if (phase == "PreEndOfGame" || phase == "EndOfGame" || phase == "WaitingForStats") {
        return "ended";
    }
    return "client";
}

std::vector<FillIn> league_fill_ins(const LeagueNow& league, const LeagueOptions& options,
                                    std::uint64_t now_seconds) {
    std::vector<FillIn> fill_ins;
    // The order is relied on: league_activity reads fill_ins[3] as the rank text, so a new fill-in
    // must not be inserted before it.
    fill_ins.reserve(9);
    fill_ins.push_back({"champion", league.champion});
    fill_ins.push_back({"queue", league.queue});
    fill_ins.push_back(
        {"kda", league.kda && options.show_kda
                    ? score(league.kda->kills, league.kda->deaths, league.kda->assists)
                    : std::string()});
    fill_ins.push_back(
        {"rank", options.show_rank && is_ranked(league) ? rank_text(league) : std::string()});
    fill_ins.push_back(
        {"lp", league.tier.empty() ? std::string() : std::to_string(league.lp) + " LP"});
    // The region is upper-cased for display, so "euw1" becomes "EUW1".
    fill_ins.push_back({"region", to_upper(league.region)});
    fill_ins.push_back(
        {"last", options.show_last && league.last_game && is_recent(*league.last_game, now_seconds)
                     ? last_game_text(*league.last_game)
                     : std::string()});
    // A party of 3 in a group of 5 reads "3 of 5".
    fill_ins.push_back({"party", league.party ? std::to_string(league.party->members) + " of " +
                                                    std::to_string(league.party->maximum)
                                              : std::string()});
    fill_ins.push_back({"app", std::string(league_name)});
    return fill_ins;
}

Activity league_activity(const LeagueNow& league, const LeagueOptions& options,
                         const Status* linked_status, StartTimes& start_times,
                         PhaseTimer& phase_timer, const Clock& clock) {
    const std::uint64_t now = clock.unix_seconds();
    // This runs before the fill-ins are built, so `since` is the start of the phase the client
    // reports now.
    update_phase(phase_timer, league.phase, now);
    const std::uint64_t since = phase_timer.since;
    std::optional<std::uint64_t> game_start;
    if (league.game_time) game_start = league_game_start(start_times, *league.game_time, now);

    const std::vector<FillIn> fill_ins = league_fill_ins(league, options, now);
    const std::string_view key = league_phase_key(league.phase);

    // Only queueing and playing have a clock of their own.
    std::optional<std::uint64_t> timer_start;
    if (key == "queue") timer_start = since;
    // A game uses the start kept in start_times when the client reports its game time. Otherwise
    // it falls back to the moment the "game" phase was first seen.
    if (key == "game") timer_start = game_start.value_or(since);

    if (linked_status != nullptr) {
        std::optional<SourceTimes> times;
        // A linked status gets source times only in the queue and game phases. Its own start is
        // always the phase start.
        if (timer_start) times = SourceTimes{*timer_start, std::nullopt};
        return status_to_activity(*linked_status, since, fill_ins, times, clock);
    }

    Activity activity;
    activity.kind = ActivityKind::playing;
    const PhaseLines line = phase_line(options, key);
    activity.details = fill_template(line.details, fill_ins);
    activity.state = fill_template(line.state, fill_ins);

    const bool shows_champion = key == "game" || key == "ended" || key == "select";
    // Without a valid champion id (0 or below), or outside select, game and ended, the profile
    // icon and the plain game name are shown.
    if (options.show_champion && league.champion_id >= 1 && shows_champion) {
        activity.large_image = std::string(asset_base) +
                               "/rcp-be-lol-game-data/global/default/v1/champion-icons/" +
                               std::to_string(league.champion_id) + ".png";
        activity.large_text = league.champion;
    } else {
        activity.large_image = std::string(asset_base) +
                               "/rcp-be-lol-game-data/global/default/v1/profile-icons/" +
                               std::to_string(league.icon) + ".jpg";
        activity.large_text = league_name;
    }
    if (options.show_rank && is_ranked(league)) {
        activity.small_image = std::string(asset_base) +
                               "/rcp-fe-lol-shared-components/global/default/" +
                               percent_encode(to_lower(league.tier)) + ".png";
        // This is the rank fill-in, which is non-empty here because it was built under the same
        // show_rank and is_ranked test.
        activity.small_text = fill_ins[3].value;
    }
    // The profile path is the lower-cased region followed by "name-tag". Each part is
    // percent-encoded, so spaces or other characters in a Riot id cannot break the path.
    if (options.show_profile_button && !league.riot_id.name.empty() && !league.region.empty()) {
        activity.buttons.push_back(Button{
            "View profile", std::string(profile_base) + percent_encode(to_lower(league.region)) +
                                "/" +
                                percent_encode(league.riot_id.name + "-" + league.riot_id.tag)});
    }
    std::string name = fill_template(options.title, fill_ins);
    // A title template that fills to nothing, for example one made only of empty fill-ins, falls
    // back to the game's name.
    activity.name = name.empty() ? std::string(league_name) : std::move(name);
    // The party size is shown only before the game starts: in the lobby, the queue and a found
    // match.
    if (league.party && (key == "lobby" || key == "queue" || key == "found")) {
        activity.party = Party{league.party->members, league.party->maximum};
    }
    // No end is ever set, so Discord shows elapsed time, and only in the queue and game phases.
    activity.start = timer_start;
    return activity;
}

}  // namespace vantorel
