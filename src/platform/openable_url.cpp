#include "platform/openable_url.hpp"

#include <string>

#include "core/ascii.hpp"

namespace vantorel {

namespace {

bool is_scheme_character(char c, bool first) {
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (first) return letter;
    return letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

Error refusal() {
    return fail("Only web (http, https), e-mail (mailto) and phone (tel) links can be opened");
}

}  // namespace

Result<void> check_openable_url(std::string_view url) {
    for (unsigned char c : url) {
        if (c < 0x20 || c == 0x7f) return refusal();
    }
    std::size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return refusal();
    for (std::size_t i = 0; i < colon; ++i) {
        if (!is_scheme_character(url[i], i == 0)) return refusal();
    }
    const std::string scheme = to_lower_ascii(url.substr(0, colon));
    const std::string_view rest = url.substr(colon + 1);
    if (scheme == "http" || scheme == "https") {
        if (rest.size() > 2 && rest.substr(0, 2) == "//") return ok();
        return refusal();
    }
    if (scheme == "mailto" || scheme == "tel") return ok();
    return refusal();
}

}  // namespace vantorel
