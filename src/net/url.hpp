#pragma once
// Absolute URLs: parsing (libcurl's URL API), relative references and one serialized form.
// The serialized form has the scheme and the host in lower case (an international host in its
// ASCII form, platform/idna.hpp), no port when it is the scheme's default, "/" for an empty
// path, and blanks, control bytes and bytes above 0x7E of the path, query and fragment
// percent-encoded. Pure functions; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace vantorel {

struct Url {
    std::string scheme;  // lower case, without ":"
    std::string user;
    std::string password;
    std::string host;                     // ASCII form, lower case; IPv6 inside brackets
    std::optional<std::uint16_t> port;    // none when absent or the scheme's default
    std::string path;                     // starts with "/"
    std::optional<std::string> query;     // without "?"
    std::optional<std::string> fragment;  // without "#"

    std::string to_string() const;

    bool operator==(const Url&) const = default;
};

// Parses an absolute URL ("scheme://..."). Text without a scheme, a host that cannot be a
// host name, a port above 65535 and the like give an error naming what is wrong.
Result<Url> parse_url(std::string_view text);

// Resolves `reference` (absolute, "//host/...", "/path", "path", "?query", "#fragment" or
// empty) against `base`, as a browser resolves a link on the page at `base`. An empty
// reference gives the base without its fragment.
Result<Url> resolve_url(const Url& base, std::string_view reference);

}  // namespace vantorel
