#pragma once
// Host names in their ASCII form, as browsers write them: the URL standard's "domain to ASCII",
// that is Unicode IDNA processing (UTS #46) without transitional mapping, with the bidi and
// joiner checks and without the hyphen and DNS length checks. "Bücher.de" gives
// "xn--bcher-kva.de", full-width letters and the ideographic full stop map to ASCII. One
// implementation per OS over the system's own conversion (ICU on Linux, IdnToAscii on
// Windows). Pure; safe from any thread.

#include <optional>
#include <string>
#include <string_view>

#include "core/ascii.hpp"
#include "core/host_name.hpp"

namespace vantorel {

// `domain` is UTF-8 text, already percent-decoded. The ASCII form, in lower case; none when the
// name cannot be mapped (a character that no host may hold, a broken bidi or joiner rule,
// invalid Punycode, nothing left) or is not valid UTF-8.
std::optional<std::string> domain_to_ascii(std::string_view domain);

// A URL's host as written (percent-decoded where the caller decodes), in the form it is compared
// and sent: an address in brackets in lower case; a name through domain_to_ascii. None when the
// name cannot be mapped or its mapping holds a byte no host may hold (a full-width solidus maps
// to "/", for one).
inline std::optional<std::string> ascii_host(std::string_view host) {
    if (host.starts_with('[')) return to_lower_ascii(host);
    std::optional<std::string> ascii = domain_to_ascii(host);
    if (!ascii) return std::nullopt;
    for (const char c : *ascii) {
        if (is_forbidden_host_byte(static_cast<unsigned char>(c))) return std::nullopt;
    }
    return ascii;
}

}  // namespace vantorel
