/*
 * Fixes which address-bar texts normalize_address accepts and the one form it returns. Blanks are
 * trimmed, a missing scheme becomes https, the host is lower-cased, the default :443 port is
 * dropped and an empty path becomes "/".
 */
#include "browsers/page_address.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vantorel {
namespace {

TEST(NormalizeAddress, KeepsOnlyWebPagesInOneForm) {
    // Rejected inputs: localhost, IPv6 hosts, text with a space, non-web schemes, an upper-case
    // scheme and empty or blank text. An invalid byte in a path is percent-encoded instead of
    // rejecting the address.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"example.com/path?q=1", "https://example.com/path?q=1"},
        {"  example.com/a  ", "https://example.com/a"},
        {"EXAMPLE.com", "https://example.com/"},
        {"http://example.com/x", "http://example.com/x"},
        {"https://example.com:443/x", "https://example.com/x"},
        {"192.168.1.10:8080", "https://192.168.1.10:8080/"},
        {"127.0.0.1:18777/page.html", "https://127.0.0.1:18777/page.html"},
        {"news.example.org/\xff", "https://news.example.org/%EF%BF%BD"},
        {"localhost:3000", std::nullopt},
        {"[::1]:8080/", std::nullopt},
        {"https://[::1]/", std::nullopt},
        {"two words", std::nullopt},
        {"about:blank", std::nullopt},
        {"chrome://settings", std::nullopt},
        {"file:///home/user/a.html", std::nullopt},
        {"HTTPS://example.com/", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"Address and search bar", std::nullopt},
    };
    for (const auto& [text, address] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(normalize_address(text), address);
    }
}

}  // namespace
}  // namespace vantorel
