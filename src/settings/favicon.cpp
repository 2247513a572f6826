/*
 * Builds a favicon service address: a fixed query prefix, the percent-encoded domain, then the
 * size suffix.
 */
#include "settings/favicon.hpp"

#include "net/url_encoding.hpp"

namespace vantorel {

namespace {

constexpr std::string_view favicon_prefix =
    "https://t3.gstatic.com/faviconV2?client=SOCIAL&type=FAVICON&fallback_opts=TYPE,SIZE,URL"
    "&url=https://";
constexpr std::string_view favicon_suffix = "&size=256";

}  // namespace

std::string favicon_url(std::string_view domain) {
    std::string url(favicon_prefix);
    url += percent_encode(domain);
    url += favicon_suffix;
    return url;
}

}  // namespace vantorel
