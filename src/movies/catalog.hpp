#pragma once
// The public movie and show catalogue behind the "Movies & shows" page: a thin proxy. The two
// page commands fetch the catalogue's answers and hand its items on as they came (every key and
// value, in the catalogue's order); only the request paths, the keys "metas" and "meta" and the
// errors are the program's.
//
// One HTTP client, made on first use (15 s per request, the product's name as user agent),
// serves every request, to the base given at construction. It follows redirects to https
// addresses on any host: its requests carry nothing secret (a search text or a title id; no
// key, token or cookie), so wherever the catalogue sends them, nothing of the user's account
// goes along. A redirect to plain http is refused, so what the user searches for never goes
// out in the clear. Nothing is cached.
//
// Threads: any, several at once. Every operation waits for the network: the page's commands run
// them on the runtime's blocking pool.

#include <chrono>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "core/result.hpp"
#include "core/service_hosts.hpp"
#include "net/endpoint_options.hpp"
#include "net/shared_http_client.hpp"

namespace vantorel {

inline constexpr std::chrono::milliseconds catalog_timeout{15'000};
// A search replies at most this many movies and as many series.
inline constexpr std::size_t catalog_search_limit = 20;

// The catalogue (catalog_base, or a test's server), as the product names itself to it.
using CatalogOptions = EndpointOptions;

class MovieCatalog {
  public:
    explicit MovieCatalog(CatalogOptions options);

    MovieCatalog(const MovieCatalog&) = delete;
    MovieCatalog& operator=(const MovieCatalog&) = delete;

    // GET base + `path` (which starts with "/"): the answer's JSON. Errors: the translated
    // "Couldn't reach the movie catalog" when no answer arrives; "The movie catalog answered
    // {status}" for a status outside 200-299; the HTTP client's text for a body that broke off,
    // was too large or is not JSON.
    Result<nlohmann::ordered_json> catalog_get(const std::string& path) const;

    // movie_search: the query trimmed; blank gives [] without a request. Otherwise the movie
    // search and then the series search, each failure counting as no items, merged by turns (a
    // movie, a series, ...) up to 20 of each. Compact JSON; never fails.
    std::string movie_search(const std::string& query) const;

    // movie_details: `kind` exactly "movie" or "series" and `id` only ASCII letters, digits and
    // ":" (empty passes), else the translated "Bad title" without a request. Replies the answer's
    // "meta" as it came, or null when it has none; catalog_get's error otherwise.
    Result<std::string> movie_details(const std::string& kind, const std::string& id) const;

  private:
    std::string m_base;
    SharedHttpClient m_http;
};

// The alternation of movie_search: in step i, movies[i] then series[i] where they exist, for as
// many steps as the longer list has, at most `limit`. Pure.
nlohmann::ordered_json merge_by_turns(const nlohmann::ordered_json& movies,
                                      const nlohmann::ordered_json& series, std::size_t limit);

}  // namespace vantorel
