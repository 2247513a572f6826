#include "browsers/site_icon.hpp"

#include "core/ascii.hpp"
#include "core/host_name.hpp"
#include "core/unicode.hpp"
#include "core/url_text.hpp"
#include "platform/idna.hpp"
#include "settings/favicon.hpp"

namespace vantorel {

namespace {

// A byte a host name may hold as written: anything not forbidden (bytes of non-ASCII
// characters included: the name then goes through the IDNA mapping).
bool is_host_char(char c) { return !is_forbidden_host_byte(static_cast<unsigned char>(c)); }

bool is_valid_port(std::string_view port) {
    // Capping the length at five digits keeps the value below 100000, so it cannot overflow; an
    // empty port gives 0 and passes, so "host:" is accepted.
    if (port.size() > 5) return false;
    unsigned value = 0;
    for (const char c : port) {
        if (!is_ascii_digit(c)) return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value <= 65535;
}

}  // namespace

std::optional<std::string> url_host(std::string_view address) {
    const std::string_view text = trim_view(address);
    const std::optional<std::string_view> scheme = url_scheme(text);
    if (!scheme) return std::nullopt;
    // Skips the scheme text and the one character after it before looking for the "//".
    const std::string_view after_scheme = text.substr(scheme->size() + 1);
    if (!after_scheme.starts_with("//")) return std::nullopt;

    std::string_view authority = after_scheme.substr(2);
    // The authority ends at the first "/", "?", "#" or backslash, whichever comes first.
    authority = authority.substr(0, authority.find_first_of("/?#\\"));
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }

    std::string_view host;
    std::string_view rest;
    // A bracketed literal keeps its brackets in the host: "[::1]:8080" gives host "[::1]" and rest
    // ":8080".
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = authority.substr(0, close + 1);
        for (const char c : host.substr(1, host.size() - 2)) {
            if (!(is_ascii_hex(c) || c == ':' || c == '.')) {
                return std::nullopt;
            }
        }
        rest = authority.substr(close + 1);
    } else {
        const std::size_t port_colon = authority.find(':');
        host = authority.substr(0, port_colon);
        rest = port_colon == std::string_view::npos ? std::string_view{}
                                                    : authority.substr(port_colon);
        for (const char c : host) {
            if (!is_host_char(c)) return std::nullopt;
        }
    }
    // "[]" passes the bracket check with nothing inside, so it is refused here.
    if (host.empty() || host == "[]") return std::nullopt;
    // Whatever follows the host must be ":" and a valid port; "[::1]x" is refused.
    if (!rest.empty() && (rest.front() != ':' || !is_valid_port(rest.substr(1)))) {
        return std::nullopt;
    }

    // The ASCII form in lower case; an international name gets its "xn--" labels.
    return ascii_host(host);
}

std::string site_favicon(const std::optional<std::string>& page_address,
                         std::string_view fallback) {
    if (page_address) {
        if (const std::optional<std::string> host = url_host(*page_address)) {
            std::string_view domain = *host;
            while (domain.starts_with("www.")) domain.remove_prefix(4);
            return favicon_url(domain);
        }
    }
    const std::string text = to_lower(trim_view(fallback));
    if (text.find('.') != std::string::npos) return favicon_url(text);
    std::string domain;
    // Example: fallback " My Site! " is lowered to "my site!", has no dot, keeps "mysite" and
    // gives "mysite.com".
    for (const char c : text) {
        if (is_ascii_alpha(c) || is_ascii_digit(c)) domain += c;
    }
    domain += ".com";
    return favicon_url(domain);
}

}  // namespace vantorel
