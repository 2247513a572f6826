/*
 * Checks a link before it goes to the system: first any control character, then the scheme,
 * lower-cased, against a short list; each refusal gives the same user-facing text.
 */
#include "platform/openable_url.hpp"

#include <string>

#include "core/ascii.hpp"
#include "core/url_text.hpp"

namespace vantorel {

namespace {

Error refusal() {
    return fail("Only web (http, https), e-mail (mailto) and phone (tel) links can be opened");
}

}  // namespace

Result<void> check_openable_url(std::string_view url) {
    for (unsigned char c : url) {
        if (c < 0x20 || c == 0x7f) return refusal();
    }
    const auto written_scheme = url_scheme(url);
    if (!written_scheme) return refusal();
    const std::string scheme = to_lower_ascii(*written_scheme);
    const std::string_view rest = url.substr(written_scheme->size() + 1);
    if (scheme == "http" || scheme == "https") {
        if (rest.size() > 2 && rest.substr(0, 2) == "//") return ok();
        return refusal();
    }
    if (scheme == "mailto" || scheme == "tel") return ok();
    return refusal();
}

}  // namespace vantorel
