#include "net/url.hpp"

#include <curl/curl.h>

#include <memory>

#include "core/ascii.hpp"
#include "core/url_text.hpp"
#include "platform/idna.hpp"

namespace vantorel {

namespace {

struct CurlUrlDeleter {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
using CurlUrlHandle = std::unique_ptr<CURLU, CurlUrlDeleter>;

struct CurlStringDeleter {
    void operator()(char* text) const { curl_free(text); }
};

// Blanks are let through on input so that they can be written as %20 on output, the way a
// browser treats them, instead of refusing the whole address.
constexpr unsigned int parse_flags = CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE;

std::optional<std::string> get_part(CURLU* handle, CURLUPart part, unsigned int flags = 0) {
    char* raw = nullptr;
    if (curl_url_get(handle, part, &raw, flags) != CURLUE_OK || raw == nullptr) {
        return std::nullopt;
    }
    const std::unique_ptr<char, CurlStringDeleter> owned(raw);
    return std::string(raw);
}

Error url_error(CURLUcode code) {
    return fail(std::string("invalid URL: ") + curl_url_strerror(code));
}

Result<Url> read_parts(CURLU* handle) {
    Url url;
    url.scheme = get_part(handle, CURLUPART_SCHEME).value_or("");
    url.scheme = to_lower_ascii(url.scheme);
    url.user = get_part(handle, CURLUPART_USER).value_or("");
    url.password = get_part(handle, CURLUPART_PASSWORD).value_or("");
    url.host = get_part(handle, CURLUPART_HOST).value_or("");
    if (!url.host.empty()) {
        // An international name in its ASCII form, as a browser sends it, and every name in
        // lower case.
        auto ascii = ascii_host(url.host);
        if (!ascii) return url_error(CURLUE_BAD_HOSTNAME);
        url.host = std::move(*ascii);
    }
    if (const auto port = get_part(handle, CURLUPART_PORT, CURLU_NO_DEFAULT_PORT)) {
        // curl has already refused anything that is not a number from 0 to 65535.
        url.port = static_cast<std::uint16_t>(std::stoul(*port));
    }
    url.path = get_part(handle, CURLUPART_PATH).value_or("/");
    if (url.path.empty() || url.path.front() != '/') url.path.insert(0, "/");
    url.query = get_part(handle, CURLUPART_QUERY);
    url.fragment = get_part(handle, CURLUPART_FRAGMENT);
    return url;
}

Result<Url> parse_into(CURLU* handle, const std::string& text) {
    const CURLUcode code = curl_url_set(handle, CURLUPART_URL, text.c_str(), parse_flags);
    if (code != CURLUE_OK) return url_error(code);
    return read_parts(handle);
}

void append_encoded(std::string& out, std::string_view text) {
    constexpr std::string_view hex_digits = "0123456789ABCDEF";
    for (const char character : text) {
        const auto byte = static_cast<unsigned char>(character);
        if (byte <= 0x20 || byte >= 0x7F || byte == '"' || byte == '<' || byte == '>' ||
            byte == '`') {
            out.push_back('%');
            out.push_back(hex_digits[byte >> 4]);
            out.push_back(hex_digits[byte & 0x0F]);
        } else {
            out.push_back(character);
        }
    }
}

}  // namespace

std::string Url::to_string() const {
    std::string out = scheme + "://";
    if (!user.empty() || !password.empty()) {
        out += user;
        if (!password.empty()) out += ":" + password;
        out += "@";
    }
    out += host;
    if (port) out += ":" + std::to_string(*port);
    append_encoded(out, path.empty() ? std::string_view("/") : std::string_view(path));
    if (query) {
        out.push_back('?');
        append_encoded(out, *query);
    }
    if (fragment) {
        out.push_back('#');
        append_encoded(out, *fragment);
    }
    return out;
}

Result<Url> parse_url(std::string_view text) {
    const CurlUrlHandle handle(curl_url());
    if (!handle) return fail("invalid URL: out of memory");
    return parse_into(handle.get(), std::string(text));
}

Result<Url> resolve_url(const Url& base, std::string_view reference) {
    const std::string cleaned = strip_url_blanks(reference);
    // curl resolves references the way it follows a Location header, which differs from a
    // browser for an empty reference and a lone fragment; both keep the base document.
    if (cleaned.empty() || cleaned.front() == '#') {
        Url resolved = base;
        resolved.fragment.reset();
        if (!cleaned.empty()) resolved.fragment = cleaned.substr(1);
        return resolved;
    }
    // An absolute reference stands alone; handing "javascript:..." to curl as a reference
    // would make it a path on the base's host.
    if (url_scheme(cleaned)) return parse_url(cleaned);

    const CurlUrlHandle handle(curl_url());
    if (!handle) return fail("invalid URL: out of memory");
    Url base_without_fragment = base;
    base_without_fragment.fragment.reset();
    auto parsed_base = parse_into(handle.get(), base_without_fragment.to_string());
    if (!parsed_base) return parsed_base;
    return parse_into(handle.get(), cleaned);
}

}  // namespace vantorel
