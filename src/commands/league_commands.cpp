/*
 * Builds the replies of the three League commands and gives the commands their bodies. Each reply
 * lists the running processes afresh, finds the client through its lockfile and talks to the
 * client's local API on the chat path or through fetch_league_now. league_now and league_chat_get
 * turn every absence into the JSON text "null". league_chat_set checks its arguments, sends a PUT
 * and turns a refusal into a translated message through refused_chat. The bodies read their
 * arguments on the worker and hand the blocking reply to the runtime's blocking pool, holding the
 * shared objects by reference.
 */
#include "commands/league_commands.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "commands/command_arguments.hpp"
#include "core/json_text.hpp"
#include "core/lenient_json.hpp"
#include "i18n/translate.hpp"
#include "net/http_status.hpp"

namespace vantorel {

namespace {

using nlohmann::ordered_json;

// The same path serves the GET of league_chat_get and the PUT of league_chat_set.
constexpr std::string_view chat_path = "/lol-chat/v1/me";
// The only availabilities league_chat_set passes on; they are compared byte for byte, so "Away" is
// refused.
constexpr std::array<std::string_view, 5> availabilities = {"chat", "away", "dnd", "mobile",
                                                            "offline"};

// Turns an unsuccessful PUT answer into the error text. 404 and 503 give the "not ready" text.
// Otherwise the client's own "message" member wins. Only without one does the text fall back to
// the status code and its reason phrase.
Result<std::string> refused_chat(const HttpResponse& answer) {
    if (answer.status == 404 || answer.status == 503) {
        return fail(translate("League chat isn't ready yet. Try again once you're signed in."));
    }
    // A body that is not JSON counts as one without a message.
    const Result<nlohmann::json> body = answer.json();
    const std::string message =
        body ? lenient_json::text_of(lenient_json::member(*body, "message")) : std::string();
    if (!message.empty()) return fail(translate("League said: {message}", {{"message", message}}));
    // A status that http_reason_phrase has no phrase for still shows its number, followed by
    // "<unknown status code>".
    const std::string code = std::to_string(answer.status) + " " +
                             http_reason_phrase(answer.status).value_or("<unknown status code>");
    return fail(translate("League said no ({code})", {{"code", code}}));
}

}  // namespace

// ordered_json keeps the members in insertion order. Optional parts become JSON null rather than
// being left out, so the page always finds every key.
ordered_json league_now_to_json(const LeagueNow& now) {
    ordered_json value;
    value["phase"] = now.phase;
    value["queue"] = now.queue;
    value["championId"] = now.champion_id;
    value["champion"] = now.champion;
    // For example, two members of five gives [2, 5].
    value["party"] = now.party ? ordered_json::array({now.party->members, now.party->maximum})
                               : ordered_json(nullptr);
    value["tier"] = now.tier;
    value["division"] = now.division;
    value["lp"] = now.lp;
    value["icon"] = now.icon;
    value["riotId"] = ordered_json::array({now.riot_id.name, now.riot_id.tag});
    value["region"] = now.region;
    if (now.last_game) {
        const LastGame& game = *now.last_game;
        value["lastGame"] = ordered_json{{"won", game.won},           {"kills", game.kills},
                                         {"deaths", game.deaths},     {"assists", game.assists},
                                         {"champion", game.champion}, {"ended", game.ended}};
    } else {
        value["lastGame"] = nullptr;
    }
    value["gameTime"] = now.game_time ? ordered_json(*now.game_time) : ordered_json(nullptr);
    value["kda"] = now.kda
                       ? ordered_json::array({now.kda->kills, now.kda->deaths, now.kda->assists})
                       : ordered_json(nullptr);
    return value;
}

// A missing snapshot is a successful null reply, never an error.
Result<std::string> league_now_reply(League& league, const ProcessTable& processes) {
    const std::optional<LeagueNow> now = league.fetch_league_now(processes.list_processes());
    if (!now) return std::string("null");
    return compact_json(league_now_to_json(*now));
}

Result<std::string> league_chat_get_reply(const League& league, const ProcessTable& processes) {
    // Without a lockfile among the processes the client counts as not running. Both this and a
    // failed GET give null, so the page cannot tell them apart.
    const auto connection = league.client().find_lockfile(processes.list_processes());
    if (!connection) return std::string("null");
    const Result<nlohmann::json> me = league.client().league_api_get(*connection, chat_path);
    if (!me) return std::string("null");
    return compact_json(ordered_json{
        {"availability", lenient_json::text_of(lenient_json::member(*me, "availability"))},
        {"message", lenient_json::text_of(lenient_json::member(*me, "statusMessage"))},
    });
}

Result<std::string> league_chat_set_reply(const League& league, const ProcessTable& processes,
                                          const std::optional<std::string>& message,
                                          const std::optional<std::string>& availability) {
    // Member names sort "availability" before "statusMessage", the order the client is sent.
    nlohmann::json body = nlohmann::json::object();
    // Availability is checked before the client is looked for, so an unknown value fails even
    // while the client is closed.
    if (availability) {
        if (std::find(availabilities.begin(), availabilities.end(), *availability) ==
            availabilities.end()) {
            return fail(translate("Unknown availability"));
        }
        body["availability"] = *availability;
    }
    if (message) body["statusMessage"] = *message;

    const auto connection = league.client().find_lockfile(processes.list_processes());
    if (!connection) return fail(translate("Open the League client first"));
    const Result<HttpResponse> answer =
        league.client().league_api_put(*connection, chat_path, body);
    // A request that could not be made gets its own text, apart from a refusal that refused_chat
    // explains.
    if (!answer) return fail(translate("Couldn't reach the League client"));
    if (answer->success()) return std::string("null");
    return refused_chat(*answer);
}

Result<void> add_league_commands(CommandTable& table, Runtime& runtime, League& league,
                                 const ProcessTable& processes) {
    // Each registration returns its refusal at once, so the commands after it get no body.
    if (auto added = table.add_task("league_now",
                                    [&runtime, &league, &processes](const PageCall&) {
                                        // The process listing and the client requests block, so
                                        // they run on the blocking pool rather than on the worker.
                                        return runtime.spawn_blocking([&league, &processes] {
                                            return league_now_reply(league, processes);
                                        });
                                    });
        !added) {
        return added;
    }
    if (auto added = table.add_task("league_chat_get",
                                    [&runtime, &league, &processes](const PageCall&) {
                                        return runtime.spawn_blocking([&league, &processes] {
                                            return league_chat_get_reply(league, processes);
                                        });
                                    });
        !added) {
        return added;
    }
    return table.add_task("league_chat_set", [&runtime, &league, &processes](const PageCall& call) {
        // A mistyped argument is refused before anything else happens.
        auto message = optional_text_argument(call, "message");
        // ready_with gives an already finished task carrying the argument error, so no blocking
        // work is started.
        if (!message) return Task<std::string>::ready_with(message.error());
        auto availability = optional_text_argument(call, "availability");
        if (!availability) return Task<std::string>::ready_with(availability.error());
        // The parsed values are moved into the closure, so the blocking work holds its own copies
        // rather than reading the call.
        return runtime.spawn_blocking([&league, &processes, message = std::move(*message),
                                       availability = std::move(*availability)] {
            return league_chat_set_reply(league, processes, message, availability);
        });
    });
}

}  // namespace vantorel
