// Domain to ASCII over the system's IDN conversion (IdnToAscii).

#include "platform/idna.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vantorel {
namespace {

TEST(DomainToAscii, MapsInternationalNamesToLowerCaseAscii) {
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
        {"disallowed character", "\u2488.com", std::nullopt},
        {"ASCII form that is no Punycode", "xn--a.com", std::nullopt},
        {"ASCII form of an international name", "XN--bcher-kva.de", "xn--bcher-kva.de"},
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
