// The URL standard's domain to ASCII over ICU: the UTS 46 rules as browsers apply them.

#include "platform/idna.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vantorel {
namespace {

TEST(DomainToAscii, MapsAsBrowsersDo) {
    struct Case {
        const char* name;
        std::string domain;
        std::optional<std::string> ascii;
    };
    const Case cases[] = {
        {"international name", "B\u00FCcher.DE", "xn--bcher-kva.de"},
        {"ASCII lower-cased", "CDN.Example.COM", "cdn.example.com"},
        {"full-width letters, ideographic full stop",
         "\uFF25\uFF38\uFF21\uFF2D\uFF30\uFF2C\uFF25\u3002com", "example.com"},
        {"soft hyphen mapped to nothing", "exa\u00ADmple.com", "example.com"},
        {"sharp s kept: nontransitional", "fa\u00DF.de", "xn--fa-hia.de"},
        {"right-to-left label", "\u05D0\u05D1.com", "xn--4dbc.com"},
        {"valid Punycode kept", "xn--bcher-kva.de", "xn--bcher-kva.de"},
        {"hyphens are not checked", "-a-.ab--c.com", "-a-.ab--c.com"},
        {"empty labels are not checked", "a..b.", "a..b."},
        {"lengths are not checked", std::string(70, 'a') + ".com", std::string(70, 'a') + ".com"},
        {"forbidden ASCII is left to the caller", "a<b.com", "a<b.com"},
        {"disallowed character", "\u2488.com", std::nullopt},
        {"replacement character", "\uFFFD.com", std::nullopt},
        {"invalid Punycode", "xn--a.com", std::nullopt},
        {"bidi rule broken", "1\u05D0.com", std::nullopt},
        {"joiner out of context", "a\u200Db.com", std::nullopt},
        {"ill-formed UTF-8", "\xFF.com", std::nullopt},
        {"nothing", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(domain_to_ascii(c.domain), c.ascii);
    }
}

}  // namespace
}  // namespace vantorel
