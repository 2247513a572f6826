#pragma once
// The public web services the program talks to or links to, one constant each, in one place.
// Each is a scheme and a host with no path and no trailing slash; a request's or a link's address
// is the base followed directly by a path that starts with "/". Services the program sends
// requests to take their base as a constructor parameter, so tests point them at a local server;
// these are the defaults the composition root hands them.

#include <string_view>

namespace vantorel {

// Trakt's public API: device login, token refresh and revoke, watching now.
inline constexpr std::string_view trakt_api_base = "https://api.trakt.tv";

// The public movie and show catalogue: "/catalog/{movie|series}/top/search={text}.json" and
// "/meta/{kind}/{id}.json".
inline constexpr std::string_view catalog_base = "https://v3-cinemeta.strem.io";

// Poster images by IMDb id: "/poster/medium/{imdb id}/img". Only linked, never fetched here.
inline constexpr std::string_view poster_image_base = "https://images.metahub.space";

// IMDb's title pages: "/title/{imdb id}/". Only linked, never fetched.
inline constexpr std::string_view imdb_title_page_base = "https://www.imdb.com";

}  // namespace vantorel
