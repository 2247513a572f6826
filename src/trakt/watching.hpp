#pragma once
// Reading Trakt's "watching now" answer (GET /users/me/watching) and writing the reply of the
// page's trakt_watching command. Pure; safe from any thread.

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "trakt/trakt_source.hpp"

namespace vantorel {

// What is playing, from the answer's JSON, or none. Read leniently except where a value is
// needed:
//   - "type" must be the string "movie" or "episode";
//   - a movie needs "movie"."title" (a string); an episode needs "episode"."season" and
//     "episode"."number" (whole numbers in the signed 64-bit range) and "show"."title";
//   - "started_at" and "expires_at" must be strings; text that is not an RFC 3339 time, or a
//     time before 1970, gives 0.
// `year` is the movie's or show's "year" when it is a whole number in the signed 64-bit range,
// else empty; `line` is the year for a movie and "S{season} E{number}" for an episode, followed
// by " · " and the episode's title when it has a non-empty one. The poster and the IMDb page are
// formed from "ids"."imdb" when it is a string of at least 2 bytes starting with "tt", else both
// are absent.
std::optional<TraktWatching> watching_from_answer(const nlohmann::json& answer);

// The trakt_watching reply, compact: null, or {"title","line","year","poster","imdb","started",
// "ends"} in that order with null for an absent poster and link.
std::string watching_to_json(const std::optional<TraktWatching>& watching);

}  // namespace vantorel
