/*
 * Checks two helpers. site_favicon builds an icon-service address for a site: it uses the host of
 * the page's address when one can be read, and otherwise the rule text. url_host reads the
 * lower-cased ASCII host of an absolute URL, or gives nothing. Most cases compare against
 * favicon_url of the expected domain. That fixes which domain is chosen and leaves the address
 * format to favicon_url. One test looks inside the address for the percent-encoded domain.
 */
#include "browsers/site_icon.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "settings/favicon.hpp"

namespace vantorel {
namespace {

struct IconCase {
    const char* what;
    std::optional<std::string> address;
    std::string fallback;
    std::string domain;
};

// Every leading www is stripped, but a www deeper in the host stays. When the address yields no
// host, the rule text is used: with no dot it is lower-cased, kept only for ASCII letters and
// digits, and given .com. So "  !!  " becomes just ".com". Dotted text is only trimmed and
// lower-cased. Bad ports, empty hosts and non-URLs also fall back to the rule text.
TEST(SiteFavicon, TakesTheHostElseTheRuleText) {
    const IconCase cases[] = {
        {"host of the page", "https://www.youtube.com/watch?v=x", "YouTube", "youtube.com"},
        {"every leading www", "https://www.www.example.org/", "x", "example.org"},
        {"www inside stays", "https://news.www.example.org/", "x", "news.www.example.org"},
        {"port and user dropped", "http://user:pw@Example.COM:8080/p", "x", "example.com"},
        {"IPv4 host", "https://192.168.1.10/", "x", "192.168.1.10"},
        {"no address: letters and digits", std::nullopt, " Prime Video! 2 ", "primevideo2.com"},
        {"no address: dotted text lower-cased", std::nullopt, " Music.YouTube.com ",
         "music.youtube.com"},
        {"no address: nothing usable", std::nullopt, "  !!  ", ".com"},
        {"no address: non-ASCII letters dropped", std::nullopt, "Caf\u00e9 TV", "caftv.com"},
        {"address without host", "https:///path", "Twitch", "twitch.com"},
        {"not an address", "just words", "Twitch", "twitch.com"},
        {"bad port", "https://example.com:99999/", "Twitch", "twitch.com"},
        {"international host in its ASCII form", "https://www.b\u00fccher.de/", "x",
         "xn--bcher-kva.de"},
        {"host the mapping refuses left to the rule text", "https://\u2488.com/", "Twitch",
         "twitch.com"},
    };
    for (const IconCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Whole service addresses are compared, so site_favicon must hand its chosen domain to
        // favicon_url unchanged.
        EXPECT_EQ(site_favicon(c.address, c.fallback), favicon_url(c.domain));
    }
}

TEST(SiteFavicon, EncodesTheDomainInsideTheServiceAddress) {
    // Dotted rule text keeps its non-ASCII letter, so the domain reaches the address as
    // percent-encoded UTF-8 bytes, not in an xn-- form.
    const std::string url = site_favicon(std::nullopt, "b\u00fccher.de");
    EXPECT_NE(url.find("&url=https://b%C3%BCcher.de&size=256"), std::string::npos) << url;
    EXPECT_TRUE(url.starts_with("https://")) << url;
}

TEST(UrlHost, ReadsOnlyHostsOfAbsoluteUrls) {
    // The scheme must start with a letter and may hold + and . characters. Query or fragment may
    // follow the host directly. IPv6 hosts keep their brackets, and an empty port is accepted
    // while a non-digit port is not. Unicode hosts come back in ASCII form, and a host the mapping
    // refuses gives nothing.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"https://Example.com", "example.com"},
        {"https://example.com?q#f", "example.com"},
        {"https://[::1]:443/", "[::1]"},
        {"custom+x.y://host/", "host"},
        {"example.com/path", std::nullopt},
        {"1http://x/", std::nullopt},
        {"https://", std::nullopt},
        {"https://exa mple.com/", std::nullopt},
        {"https://[::1/", std::nullopt},
        {"https://host:/", "host"},
        {"https://host:8a/", std::nullopt},
        {"https://B\u00FCcher.de/", "xn--bcher-kva.de"},
        {"https://\uFF25\uFF38\uFF21\uFF2D\uFF30\uFF2C\uFF25\u3002com/", "example.com"},
        {"https://\u2488.com/", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [address, host] : cases) {
        SCOPED_TRACE(address);
        EXPECT_EQ(url_host(address), host);
    }
}

}  // namespace
}  // namespace vantorel
