#pragma once
// The address of a site's icon at the public favicon service, formed without any network
// access. Pure functions; safe from any thread; they never fail.

#include <optional>
#include <string>
#include <string_view>

namespace vantorel {

// The host of an absolute URL ("scheme://[user@]host[:port][/...]") in its ASCII form, lower
// case, an international name with its "xn--" labels (platform/idna.hpp); none when the text is
// no such URL, has an empty host, a host with characters a host cannot have or that the IDNA
// mapping refuses, or a port that is not a number up to 65535.
std::optional<std::string> url_host(std::string_view address);

// The icon of a site: with a page address whose host can be read, that host without its
// leading "www." (every one); otherwise `fallback` (a site rule's match text) trimmed and
// lower-cased, as it is when it has a dot, else only its ASCII letters and digits followed by
// ".com". The domain then goes through favicon_url.
std::string site_favicon(const std::optional<std::string>& page_address, std::string_view fallback);

}  // namespace vantorel
