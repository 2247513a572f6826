#include "settings/favicon.hpp"

namespace vantorel {

namespace {

constexpr std::string_view favicon_prefix =
    "https://t3.gstatic.com/faviconV2?client=SOCIAL&type=FAVICON&fallback_opts=TYPE,SIZE,URL"
    "&url=https://";
constexpr std::string_view favicon_suffix = "&size=256";

bool is_unreserved(unsigned char byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

}  // namespace

std::string favicon_url(std::string_view domain) {
    constexpr std::string_view hex = "0123456789ABCDEF";
    std::string url;
    url.reserve(favicon_prefix.size() + domain.size() + favicon_suffix.size());
    url += favicon_prefix;
    for (const char c : domain) {
        const auto byte = static_cast<unsigned char>(c);
        if (is_unreserved(byte)) {
            url += c;
        } else {
            url += '%';
            url += hex[byte >> 4];
            url += hex[byte & 0x0F];
        }
    }
    url += favicon_suffix;
    return url;
}

}  // namespace vantorel
