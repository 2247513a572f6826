/*
 * Turns Trakt's "watching now" JSON into a TraktWatching and writes one back out as compact JSON
 * for the page. watching_from_answer branches on "type" to find the movie or show object and then
 * reads the shared fields from it. The file-local helpers turn wrong-typed or missing values into
 * none, empty or 0 instead of failing.
 */
#include "trakt/watching.hpp"

#include <cstdint>

#include <nlohmann/json.hpp>

#include "core/json_text.hpp"
#include "core/lenient_json.hpp"
#include "core/rfc3339.hpp"
#include "core/service_hosts.hpp"

namespace vantorel {

namespace {

using lenient_json::integer_of;
using lenient_json::member;

// Any non-string value, a number included, counts as missing and is not converted.
std::optional<std::string> string_of(const nlohmann::json& value) {
    if (!value.is_string()) return std::nullopt;
    return value.get<std::string>();
}

// Gives the empty text when integer_of finds no whole number, so a missing year never fails the
// answer.
std::string year_of(const nlohmann::json& value) {
    const std::optional<std::int64_t> year = integer_of(value);
    return year ? std::to_string(*year) : std::string();
}

// A parse failure and a time before 1970 both become 0: "1969-12-31T23:59:59Z" parses to -1 and so
// yields 0.
std::uint64_t unix_time_of(const std::string& text) {
    const std::optional<std::int64_t> moment = parse_rfc3339(text);
    if (!moment || *moment < 0) return 0;
    return static_cast<std::uint64_t>(*moment);
}

}  // namespace

std::optional<TraktWatching> watching_from_answer(const nlohmann::json& answer) {
    const std::optional<std::string> type = string_of(member(answer, "type"));
    if (!type) return std::nullopt;

    TraktWatching watching;
    // Set by either branch, so the title, ids and year lookups after the branches run the same way
    // for a movie and a show.
    const nlohmann::json* titled = nullptr;  // the movie or the show
    if (*type == "movie") {
        titled = &member(answer, "movie");
        watching.year = year_of(member(*titled, "year"));
        watching.line = watching.year;
    } else if (*type == "episode") {
        const nlohmann::json& episode = member(answer, "episode");
        const std::optional<std::int64_t> season = integer_of(member(episode, "season"));
        const std::optional<std::int64_t> number = integer_of(member(episode, "number"));
        if (!season || !number) return std::nullopt;
        // Season 1, number 2, title "Pilot" gives "S1 E2 · Pilot"; an empty or non-string title
        // leaves "S1 E2".
        watching.line = "S" + std::to_string(*season) + " E" + std::to_string(*number);
        const std::optional<std::string> name = string_of(member(episode, "title"));
        if (name && !name->empty()) watching.line += " \u00B7 " + *name;
        titled = &member(answer, "show");
        watching.year = year_of(member(*titled, "year"));
    } else {
        return std::nullopt;
    }

    const std::optional<std::string> title = string_of(member(*titled, "title"));
    if (!title) return std::nullopt;
    watching.title = *title;

    const std::optional<std::string> imdb = string_of(member(member(*titled, "ids"), "imdb"));
    // For imdb "tt123", the poster is poster_image_base + "/poster/medium/tt123/img" and the page
    // is imdb_title_page_base + "/title/tt123/".
    if (imdb && imdb->size() >= 2 && imdb->starts_with("tt")) {
        watching.poster = std::string(poster_image_base) + "/poster/medium/" + *imdb + "/img";
        watching.imdb = std::string(imdb_title_page_base) + "/title/" + *imdb + "/";
    }

    const std::optional<std::string> started = string_of(member(answer, "started_at"));
    const std::optional<std::string> ends = string_of(member(answer, "expires_at"));
    // Both values must be strings, but bad text in either still passes as 0.
    if (!started || !ends) return std::nullopt;
    watching.started = unix_time_of(*started);
    watching.ends = unix_time_of(*ends);
    return watching;
}

std::string watching_to_json(const std::optional<TraktWatching>& watching) {
    // An absent outcome is the JSON literal null, not an object with null fields.
    if (!watching) return "null";
    const auto optional_text = [](const std::optional<std::string>& text) {
        return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
    };
    nlohmann::ordered_json reply;
    reply["title"] = watching->title;
    reply["line"] = watching->line;
    reply["year"] = watching->year;
    reply["poster"] = optional_text(watching->poster);
    reply["imdb"] = optional_text(watching->imdb);
    reply["started"] = watching->started;
    reply["ends"] = watching->ends;
    return compact_json(reply);
}

}  // namespace vantorel
