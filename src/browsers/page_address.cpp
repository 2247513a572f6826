#include "browsers/page_address.hpp"

#include "core/unicode.hpp"
#include "core/utf8.hpp"
#include "net/url.hpp"

namespace vantorel {

std::optional<std::string> normalize_address(std::string_view text) {
    const std::string clean = utf8::sanitize(text);
    std::string address = trim(clean);
    if (address.empty() || address.find(' ') != std::string::npos) return std::nullopt;
    if (!address.starts_with("https://") && !address.starts_with("http://")) {
        if (address.find("://") != std::string::npos || address.starts_with("about:")) {
            return std::nullopt;
        }
        address.insert(0, "https://");
    }
    const Result<Url> url = parse_url(address);
    // A single-label host such as "localhost", or a bracketed IPv6 host, gives none.
    if (!url || url->host.empty() || url->host.starts_with('[') ||
        url->host.find('.') == std::string::npos) {
        return std::nullopt;
    }
    return url->to_string();
}

}  // namespace vantorel
