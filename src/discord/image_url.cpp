/*
 * Turns a picture or button address into the one https form Discord gets, or refuses it.
 * check_image_url trims the text and hands it to serialise_https_url, which sanitises the UTF-8,
 * checks the scheme, then cuts off the fragment, the query, the userinfo, the host and port, and
 * the path, in that order. Each piece goes through its own parser and percent-encode set. The host
 * is percent-decoded, mapped through IDNA and, when its last label looks numeric, rewritten as
 * dotted-decimal IPv4. The pieces are joined again; the result must have a dot in its host and fit
 * in max_url_bytes.
 */
#include "discord/image_url.hpp"

// Only https is ever accepted, so only the rules of that scheme are needed.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ascii.hpp"
#include "core/unicode.hpp"
#include "core/url_text.hpp"
#include "core/utf8.hpp"
#include "platform/idna.hpp"

namespace vantorel {

namespace {

constexpr std::size_t max_url_bytes = 299;
constexpr std::string_view hex_digits = "0123456789ABCDEF";

// Callers check is_ascii_hex first; letters of either case map to 10 to 15, so 'C' and 'c' both
// give 12.
int hex_value(char c) {
    if (is_ascii_digit(c)) return c - '0';
    return ascii_lower(c) - 'a' + 10;
}

// The percent-encode sets of the standard; every one holds the C0 controls and the bytes above
// 0x7E (non-ASCII text is encoded as its UTF-8 bytes).
enum class EncodeSet { fragment, query, path, userinfo };

bool needs_encoding(unsigned char byte, EncodeSet set) {
    // 0x7F (DEL) is above 0x7E, so every set encodes it along with all UTF-8 lead and trail bytes.
    if (byte < 0x20 || byte > 0x7E) return true;
    const char c = static_cast<char>(byte);
    switch (set) {
        case EncodeSet::fragment:
            return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
        case EncodeSet::query:
            // The special-query set: https also encodes the apostrophe.
            return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>' || c == '\'';
        case EncodeSet::path:
            return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>' || c == '?' ||
                   c == '^' || c == '`' || c == '{' || c == '}';
        case EncodeSet::userinfo:
            return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>' || c == '?' ||
                   c == '^' || c == '`' || c == '{' || c == '}' || c == '/' || c == ':' ||
                   c == ';' || c == '=' || c == '@' || c == '[' || c == '\\' || c == ']' ||
                   c == '|';
    }
    return false;
}

std::string percent_encode(std::string_view text, EncodeSet set) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (needs_encoding(byte, set)) {
            out += '%';
            // High nibble, then low nibble, in upper-case hex: the bytes 0xC3 0xA9 become
            // "%C3%A9".
            out += hex_digits[byte >> 4];
            out += hex_digits[byte & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' without two hex digits after it is copied as it is, so "%4" and "%zz" pass
        // unchanged.
        if (text[i] == '%' && i + 2 < text.size() && is_ascii_hex(text[i + 1]) &&
            is_ascii_hex(text[i + 2])) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Always returns at least one part. An empty text gives one empty part, and a trailing separator
// gives a trailing empty part: "a." splits into "a" and "".
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// One part of an IPv4 address: decimal, "0x" hexadecimal or "0" octal. None when it is not a
// number; values beyond 2^32 saturate so the range check below refuses them.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
    if (part.empty()) return std::nullopt;
    unsigned base = 10;
    // "0x1F" is read as 31 and "010" as octal 8, while a lone "0" stays decimal. A bare "0x"
    // leaves an empty part, so no digit is read and the value is 0.
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        base = 16;
        part.remove_prefix(2);
    } else if (part.size() >= 2 && part[0] == '0') {
        base = 8;
        part.remove_prefix(1);
    }
    std::uint64_t value = 0;
    for (const char c : part) {
        unsigned digit = 0;
        if (base == 16 && is_ascii_hex(c)) {
            digit = static_cast<unsigned>(hex_value(c));
        } else if (is_ascii_digit(c) && static_cast<unsigned>(c - '0') < base) {
            digit = static_cast<unsigned>(c - '0');
        } else {
            return std::nullopt;
        }
        value = value * base + digit;
        if (value > 0xFFFFFFFFULL) value = 0x100000000ULL;
    }
    return value;
}

bool ends_in_a_number(std::string_view host) {
    auto labels = split(host, '.');
    // One trailing dot is ignored, so "a.1." ends in "1". A host that is only "" returns false.
    if (labels.back().empty()) {
        if (labels.size() == 1) return false;
        labels.pop_back();
    }
    const std::string_view last = labels.back();
    // An all-digit label counts even when it is too large, so such a host goes to parse_ipv4,
    // which refuses it rather than keeping it as a name.
    if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) {
        return true;
    }
    return ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view host) {
    auto parts = split(host, '.');
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return std::nullopt;
    std::vector<std::uint64_t> numbers;
    for (const auto part : parts) {
        auto number = ipv4_number(part);
        if (!number) return std::nullopt;
        numbers.push_back(*number);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255) return std::nullopt;
    }
    const std::uint64_t last_limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
    if (numbers.back() >= last_limit) return std::nullopt;
    std::uint64_t address = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        address += numbers[i] << (8 * (3 - i));
    }
    return std::to_string((address >> 24) & 0xFF) + "." + std::to_string((address >> 16) & 0xFF) +
           "." + std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

std::optional<std::string> parse_host(std::string_view text) {
    if (text.empty() || text.front() == '[') return std::nullopt;
    // International names become their ASCII form, and every name its lower case, through the
    // system's IDNA mapping; only then are the forbidden bytes looked for.
    const std::string decoded = percent_decode(text);
    // Catches a bracket spelled "%5B" as well as a literal one.
    if (decoded.starts_with('[')) return std::nullopt;
    const std::optional<std::string> host = ascii_host(decoded);
    if (!host) return std::nullopt;
    // A host refused by the IPv4 parser is refused outright; it is never kept as a name.
    if (ends_in_a_number(*host)) return parse_ipv4(*host);
    return host;
}

std::optional<std::string> parse_port(std::string_view text) {
    if (text.empty()) return std::string();
    std::uint32_t value = 0;
    for (const char c : text) {
        if (!is_ascii_digit(c)) return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        if (value > 65535) return std::nullopt;
    }
    // The default port is dropped however it is written, so "443" and "0443" both give none.
    if (value == 443) return std::string();
    return std::to_string(value);
}

bool is_single_dot(std::string_view segment) {
    return segment == "." || segment == "%2e" || segment == "%2E";
}

bool is_double_dot(std::string_view segment) {
    // The longest accepted spelling, "%2e%2e", has 6 bytes.
    if (segment.size() < 2 || segment.size() > 6) return false;
    const std::string lower = to_lower_ascii(segment);
    return lower == ".." || lower == ".%2e" || lower == "%2e." || lower == "%2e%2e";
}

// `text` is everything after the host and port up to the query: empty or starting with "/".
std::string parse_path(std::string_view text) {
    // Dropping the leading slash keeps the first segment from being empty.
    if (!text.empty()) text.remove_prefix(1);
    const auto segments = split(text, '/');
    std::vector<std::string> path;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const bool last = i + 1 == segments.size();
        // "/a/b/.." gives the segments a, b and "..". The ".." removes b and, being last, leaves
        // an empty segment, so the path is "/a/". "/a/b/../c" gives "/a/c".
        if (is_double_dot(segments[i])) {
            if (!path.empty()) path.pop_back();
            if (last) path.emplace_back();
        } else if (is_single_dot(segments[i])) {
            if (last) path.emplace_back();
        } else {
            path.push_back(percent_encode(segments[i], EncodeSet::path));
        }
    }
    std::string out;
    for (const auto& segment : path) {
        out += '/';
        out += segment;
    }
    // A path that resolves to nothing, such as "" or "/..", becomes "/".
    return out.empty() ? "/" : out;
}

std::optional<std::string> serialise_https_url(std::string_view input) {
    const std::string text = strip_url_blanks(utf8::sanitize(input));

    const auto written_scheme = url_scheme(text);
    if (!written_scheme) return std::nullopt;
    const std::string scheme = to_lower_ascii(*written_scheme);
    // The colon that ends the scheme sits right after the scheme's text, so its position is that
    // text's length.
    const std::size_t colon = written_scheme->size();
    if (scheme != "https") return std::nullopt;

    std::string_view rest = std::string_view(text).substr(colon + 1);
    std::optional<std::string_view> fragment;
    // The fragment is cut first, so a '?' after the '#' stays in the fragment.
    if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
        fragment = rest.substr(hash + 1);
        rest = rest.substr(0, hash);
    }
    std::optional<std::string_view> query;
    if (const auto question = rest.find('?'); question != std::string_view::npos) {
        query = rest.substr(question + 1);
        rest = rest.substr(0, question);
    }
    // A backslash counts as a slash before the query in https addresses, and any number of
    // slashes may lead to the host.
    std::string head(rest);
    // Only the part before the query is changed, so backslashes in the query and fragment are kept
    // and later percent-encoded or copied.
    for (char& c : head) {
        if (c == '\\') c = '/';
    }
    std::string_view remaining = head;
    while (!remaining.empty() && remaining.front() == '/') remaining.remove_prefix(1);

    const std::size_t authority_end = remaining.find('/');
    std::string_view authority = remaining.substr(0, authority_end);
    const std::string_view path_text = authority_end == std::string_view::npos
                                           ? std::string_view()
                                           : remaining.substr(authority_end);

    std::string userinfo;
    // The last '@' ends the credentials, so "a@b@host" keeps "a@b" as userinfo, with the inner '@'
    // encoded.
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        const std::string_view credentials = authority.substr(0, at);
        authority = authority.substr(at + 1);
        const auto separator = credentials.find(':');
        const std::string username =
            percent_encode(credentials.substr(0, separator), EncodeSet::userinfo);
        const std::string password =
            separator == std::string_view::npos
                ? std::string()
                : percent_encode(credentials.substr(separator + 1), EncodeSet::userinfo);
        // "@host" and ":@host" carry no credentials, and the '@' is dropped.
        if (!username.empty() || !password.empty()) {
            userinfo = username;
            if (!password.empty()) userinfo += ":" + password;
            userinfo += "@";
        }
    }

    std::string_view host_text = authority;
    std::string_view port_text;
    if (const auto port_colon = authority.find(':'); port_colon != std::string_view::npos) {
        host_text = authority.substr(0, port_colon);
        port_text = authority.substr(port_colon + 1);
    }
    auto host = parse_host(host_text);
    // An authority such as ":443" leaves an empty host, which is refused.
    if (!host || host->empty()) return std::nullopt;
    auto port = parse_port(port_text);
    if (!port) return std::nullopt;

    std::string url = "https://" + userinfo + *host;
    if (!port->empty()) url += ":" + *port;
    url += parse_path(path_text);
    if (query) url += "?" + percent_encode(*query, EncodeSet::query);
    if (fragment) url += "#" + percent_encode(*fragment, EncodeSet::fragment);

    // Checked on the final host, so an IPv4 result always passes and a bare name such as
    // "localhost" never does.
    if (host->find('.') == std::string::npos) return std::nullopt;
    return url;
}

}  // namespace

std::optional<std::string> check_image_url(std::string_view text) {
    auto url = serialise_https_url(trim_view(text));
    // The limit applies to the serialised form, so percent-encoding can push a shorter input over
    // 299 bytes.
    if (!url || url->size() > max_url_bytes) return std::nullopt;
    return url;
}

}  // namespace vantorel
