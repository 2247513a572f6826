/*
 * Proxies a public catalogue for the page. movie_search runs the movie search and then the series
 * search through catalog_get, keeps the "metas" array of each answer and interleaves the two with
 * merge_by_turns. movie_details checks kind and id before fetching, then passes on the answer's
 * "meta". catalog_get turns no answer, a status outside 2xx and a bad body into separate errors.
 * Its client takes the endpoint's options plus an https-only redirect rule.
 */
#include "movies/catalog.hpp"

#include <algorithm>
#include <utility>

#include "core/json_text.hpp"
#include "core/unicode.hpp"
#include "i18n/translate.hpp"
#include "net/url_encoding.hpp"

namespace vantorel {

namespace {

HttpClientOptions http_options(const CatalogOptions& options) {
    HttpClientOptions http = http_client_options(options);
    // Any https host may answer: nothing secret is sent. Never plain http, which would show
    // the search to the network.
    http.redirect_to_https_only = true;
    return http;
}

// The items of a search answer: "metas" when it is an array, else none.
nlohmann::ordered_json items_of(const Result<nlohmann::ordered_json>& answer) {
    // A failed request lands here too, so movie_search treats an unreachable catalogue like an
    // empty result.
    if (answer && answer->is_object()) {
        const auto metas = answer->find("metas");
        if (metas != answer->end() && metas->is_array()) return *metas;
    }
    return nlohmann::ordered_json::array();
}

bool is_title_id(std::string_view id) {
    // An empty id passes, because all_of is true on an empty range. The id goes into the request
    // path unencoded, and this check keeps "/", "." and "?" out of it.
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == ':';
    });
}

}  // namespace

nlohmann::ordered_json merge_by_turns(const nlohmann::ordered_json& movies,
                                      const nlohmann::ordered_json& series, std::size_t limit) {
    nlohmann::ordered_json merged = nlohmann::ordered_json::array();
    // Example: 3 movies, 1 series and limit 20 give 3 steps and m0, s0, m1, m2. With 30 movies, 25
    // series and limit 2, the result is m0, s0, m1, s1.
    const std::size_t steps = std::min(std::max(movies.size(), series.size()), limit);
    for (std::size_t i = 0; i < steps; ++i) {
        if (i < movies.size()) merged.push_back(movies[i]);
        if (i < series.size()) merged.push_back(series[i]);
    }
    return merged;
}

// m_base is declared first, so options.base is moved out before http_options runs. This works
// because http_client_options reads only the timeout, user agent and CA file.
MovieCatalog::MovieCatalog(CatalogOptions options)
    : m_base(std::move(options.base)), m_http(http_options(options)) {}

Result<nlohmann::ordered_json> MovieCatalog::catalog_get(const std::string& path) const {
    Result<HttpResponse> answer = m_http.get().send(HttpRequest::get(m_base + path));
    if (!answer) return fail(translate("Couldn't reach the movie catalog"));
    if (!answer->success()) {
        return fail("The movie catalog answered " + std::to_string(answer->status));
    }
    if (!answer->body) return answer->body.error();
    return parse_ordered_json_body(*answer->body);
}

std::string MovieCatalog::movie_search(const std::string& query) const {
    const std::string text = trim(query);
    if (text.empty()) return "[]";
    const std::string encoded = percent_encode(text);
    // One after the other: the second is asked whatever the first gave.
    const nlohmann::ordered_json movies =
        items_of(catalog_get("/catalog/movie/top/search=" + encoded + ".json"));
    const nlohmann::ordered_json series =
        items_of(catalog_get("/catalog/series/top/search=" + encoded + ".json"));
    return compact_json(merge_by_turns(movies, series, catalog_search_limit));
}

Result<std::string> MovieCatalog::movie_details(const std::string& kind,
                                                const std::string& id) const {
    if ((kind != "movie" && kind != "series") || !is_title_id(id)) {
        return fail(translate("Bad title"));
    }
    Result<nlohmann::ordered_json> answer = catalog_get("/meta/" + kind + "/" + id + ".json");
    if (!answer) return answer.error();
    if (answer->is_object()) {
        const auto meta = answer->find("meta");
        // Any value under "meta" passes, null and non-objects included. A missing key or a
        // non-object answer gives the text null, still as a success.
        if (meta != answer->end()) return compact_json(*meta);
    }
    return std::string("null");
}

}  // namespace vantorel
