#pragma once
// What domain_to_ascii gives on every system: the URL standard's domain to ASCII as browsers
// apply it (UTS #46 without transitional mapping, with the bidi and joiner checks, without the
// hyphen and length checks). Each system's own conversion runs this one table, so a name the
// program compares or sends maps alike on both.

#include <optional>
#include <string>
#include <vector>

namespace vantorel::idna_contract {

struct Case {
    const char* name;
    std::string domain;
    std::optional<std::string> ascii;
};

inline std::vector<Case> cases() {
    return {
        {"international name", "B\u00FCcher.DE", "xn--bcher-kva.de"},
        {"ASCII lower-cased", "CDN.Example.COM", "cdn.example.com"},
        {"full-width letters, ideographic full stop",
         "\uFF25\uFF38\uFF21\uFF2D\uFF30\uFF2C\uFF25\u3002com", "example.com"},
        {"soft hyphen mapped to nothing", "exa\u00ADmple.com", "example.com"},
        {"sharp s kept: nontransitional", "fa\u00DF.de", "xn--fa-hia.de"},
        {"right-to-left label", "\u05D0\u05D1.com", "xn--4dbc.com"},
        {"valid Punycode kept", "xn--bcher-kva.de", "xn--bcher-kva.de"},
        {"ASCII form of an international name lower-cased", "XN--bcher-kva.de", "xn--bcher-kva.de"},
        {"hyphens are not checked", "-a-.ab--c.com", "-a-.ab--c.com"},
        {"empty labels are not checked", "a..b.", "a..b."},
        {"lengths are not checked", std::string(70, 'a') + ".com", std::string(70, 'a') + ".com"},
        {"forbidden ASCII is left to the caller", "a<b.com", "a<b.com"},
        {"disallowed character", "\u2488.com", std::nullopt},
        {"replacement character", "\uFFFD.com", std::nullopt},
        {"ASCII form that is no Punycode", "xn--a.com", std::nullopt},
        {"bidi rule broken", "1\u05D0.com", std::nullopt},
        {"joiner out of context", "a\u200Db.com", std::nullopt},
        {"ill-formed UTF-8", "\xFF.com", std::nullopt},
        {"nothing", "", std::nullopt},
    };
}

}  // namespace vantorel::idna_contract
