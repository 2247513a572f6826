#include "net/http_status.hpp"

#include <libsoup/soup.h>

#include <string_view>

namespace vantorel {

std::optional<std::string> http_reason_phrase(int status) {
    if (status < 100 || status > 999) return std::nullopt;
    // libsoup keeps the table of standard phrases; a status it does not know gets this text.
    constexpr std::string_view unknown = "Unknown Error";
    const char* phrase = soup_status_get_phrase(static_cast<guint>(status));
    if (phrase == nullptr || phrase == unknown) return std::nullopt;
    return std::string(phrase);
}

}  // namespace vantorel
