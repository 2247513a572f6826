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

namespace vantorel {

// `domain` is UTF-8 text, already percent-decoded. The ASCII form, in lower case; none when the
// name cannot be mapped (a character that no host may hold, a broken bidi or joiner rule,
// invalid Punycode, nothing left) or is not valid UTF-8.
std::optional<std::string> domain_to_ascii(std::string_view domain);

}  // namespace vantorel
