/*
 * Finds a preview image address for a web page. site_image first tries a thumbnail address built
 * from a YouTube video address, with no fetch. Otherwise it asks SiteImageCache, and on a miss
 * fetches the page, keeps its first page_text_characters characters and picks the best meta image
 * tag from them. The tag's value is then resolved against the page address. Every fetch result, an
 * image or none, is stored, so a page is fetched again only after the cache has been cleared.
 */
#include "browsers/page_images.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "core/ascii.hpp"
#include "core/utf8.hpp"
#include "net/http_client.hpp"
#include "net/url.hpp"
#include "net/url_encoding.hpp"

namespace vantorel {

namespace {

constexpr std::string_view thumbnail_prefix = "https://i.ytimg.com/vi/";
constexpr std::string_view thumbnail_suffix = "/hqdefault.jpg";

// Only letters, digits, '-' and '_' pass, so an empty or percent-encoded id gives no thumbnail.
bool is_video_id(std::string_view id) {
    return !id.empty() && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_';
    });
}

// The path's segments after its leading "/": the first and the second, each up to the next
// "/" or the end.
std::array<std::string_view, 2> first_segments(std::string_view path) {
    // For "/embed/abc/x" the result is {"embed", "abc"}; for "/watch" it is {"watch", ""}.
    if (path.starts_with('/')) path.remove_prefix(1);
    const std::size_t slash = path.find('/');
    const std::string_view first = path.substr(0, slash);
    if (slash == std::string_view::npos) return {first, {}};
    const std::string_view rest = path.substr(slash + 1);
    return {first, rest.substr(0, rest.find('/'))};
}

// The tag's rank: 0 for og:image, 1 for twitter:image, none for any other tag. `tag` is
// lower-cased.
std::optional<int> image_tag_rank(std::string_view tag) {
    // Names are matched with their quotes, so "og:image:width" or "og:image:alt" never count as an
    // image tag.
    constexpr std::array<std::string_view, 3> first_rank{"\"og:image\"", "'og:image'",
                                                         "\"og:image:url\""};
    constexpr std::array<std::string_view, 2> second_rank{"\"twitter:image\"", "'twitter:image'"};
    const auto names = [tag](const auto& list) {
        return std::any_of(list.begin(), list.end(), [tag](std::string_view name) {
            return tag.find(name) != std::string_view::npos;
        });
    };
    if (names(first_rank)) return 0;
    if (names(second_rank)) return 1;
    return std::nullopt;
}

// The value after the tag's first content=, inside the quote that opens it; `lower_tag` is the
// lower-cased form of `tag`, at the same offsets.
std::optional<std::string_view> content_value(std::string_view tag, std::string_view lower_tag) {
    constexpr std::string_view key = "content=";
    const std::size_t at = lower_tag.find(key);
    if (at == std::string_view::npos) return std::nullopt;
    const std::size_t quote_at = at + key.size();
    // The quote must follow "=" directly: content = "x" or an unquoted value gives none.
    if (quote_at >= tag.size() || (tag[quote_at] != '"' && tag[quote_at] != '\'')) {
        return std::nullopt;
    }
    // The value ends at the same kind of quote that opened it, so content="it's" keeps the
    // apostrophe.
    const std::size_t close = tag.find(tag[quote_at], quote_at + 1);
    if (close == std::string_view::npos) return std::nullopt;
    return tag.substr(quote_at + 1, close - quote_at - 1);
}

}  // namespace

std::optional<std::string> video_thumbnail(std::string_view page_address) {
    const Result<Url> url = parse_url(page_address);
    if (!url || url->host.empty()) return std::nullopt;
    std::string_view host = url->host;
    while (host.starts_with("www.")) host.remove_prefix(4);
    while (host.starts_with("m.")) host.remove_prefix(2);

    const auto [first, second] = first_segments(url->path);
    std::optional<std::string> id;
    if (host == "youtu.be") {
        id = std::string(first);
    } else if (host == "youtube.com" || host == "music.youtube.com") {
        // The first v parameter wins over the path. An empty v still counts as found, so the path
        // is not tried and the id check then gives none.
        for (const auto& [name, value] : parse_form_urlencoded(url->query.value_or(""))) {
            if (name == "v") {
                id = value;
                break;
            }
        }
        // The id in "/embed/ID", "/shorts/ID" or "/live/ID" is the second path segment.
        if (!id && (first == "embed" || first == "shorts" || first == "live")) {
            id = std::string(second);
        }
    }
    if (!id || !is_video_id(*id)) return std::nullopt;
    return std::string(thumbnail_prefix) + *id + std::string(thumbnail_suffix);
}

std::string page_text(std::string_view body) {
    return std::string(utf8::prefix(utf8::sanitize(body), page_text_characters));
}

std::optional<std::string> find_meta_image(std::string_view text) {
    const std::string lower = to_lower_ascii(text);
    std::optional<std::string_view> best;
    // Starts above both ranks, so the first ranked tag with a content value is taken. A later tag
    // replaces it only with a strictly better rank: the first og:image found wins, and a
    // twitter:image stands only until one appears.
    int best_rank = 2;
    for (std::size_t start = lower.find("<meta"); start != std::string::npos;) {
        // A "<meta" with no closing '>' runs to the end of the text.
        const std::size_t end = std::min(lower.find('>', start), lower.size());
        const std::string_view lower_tag = std::string_view(lower).substr(start, end - start);
        // Slicing `text` at the lower-cased string's offsets relies on ASCII lower-casing keeping
        // every byte in place.
        const std::string_view tag = text.substr(start, end - start);
        if (const auto rank = image_tag_rank(lower_tag); rank && *rank < best_rank) {
            // A ranked tag without a usable quoted content value is skipped and leaves the best so
            // far unchanged.
            if (const auto value = content_value(tag, lower_tag)) {
                best = value;
                best_rank = *rank;
            }
        }
        start = lower.find("<meta", end);
    }
    if (!best) return std::nullopt;
    return std::string(*best);
}

std::optional<std::string> resolve_page_image(std::string_view page_address,
                                              std::string_view value) {
    std::string reference(value);
    constexpr std::string_view escaped_ampersand = "&amp;";
    // Decodes "&amp;" left in the raw attribute, so "a.jpg?w=1&amp;h=2" becomes "a.jpg?w=1&h=2";
    // other entities stay as written.
    for (std::size_t at = reference.find(escaped_ampersand); at != std::string::npos;
         at = reference.find(escaped_ampersand, at + 1)) {
        reference.replace(at, escaped_ampersand.size(), "&");
    }
    const Result<Url> base = parse_url(page_address);
    if (!base) return std::nullopt;
    const Result<Url> image = resolve_url(*base, reference);
    if (!image || image->scheme != "https") return std::nullopt;
    return image->to_string();
}

std::optional<std::optional<std::string>> SiteImageCache::find(
    const std::string& page_address) const {
    std::lock_guard lock(m_mutex);
    const auto found = m_images.find(page_address);
    // An outer none means the address was never stored. An inner none is a stored miss, returned
    // as such so the page is not fetched again.
    if (found == m_images.end()) return std::nullopt;
    return found->second;
}

void SiteImageCache::store(const std::string& page_address, std::optional<std::string> image) {
    std::lock_guard lock(m_mutex);
    // The whole map is dropped rather than single entries being evicted. Because the check comes
    // before the insert, the map can hold max_entries + 1 entries.
    if (m_images.size() > max_entries) m_images.clear();
    m_images.insert_or_assign(page_address, std::move(image));
}

std::size_t SiteImageCache::size() const {
    std::lock_guard lock(m_mutex);
    return m_images.size();
}

namespace {

HttpClientOptions page_client_options(const PageFetchOptions& fetch) {
    HttpClientOptions options = http_client_options(fetch);
    // Caps the page body at page_read_bytes and cuts a longer one, since only the page's beginning
    // is searched for meta tags.
    options.max_body_bytes = page_read_bytes;
    options.cut_long_body = true;
    return options;
}

}  // namespace

WebPageImages::WebPageImages(PageFetchOptions options) : m_http(page_client_options(options)) {}

std::optional<std::string> WebPageImages::site_image(const std::string& page_address) {
    // Video thumbnails are built afresh on every call and never enter the cache.
    if (auto thumbnail = video_thumbnail(page_address)) return thumbnail;
    if (auto cached = m_cache.find(page_address)) return *cached;
    // find and store lock separately, so two callers with the same uncached address may both fetch
    // it; the later store wins.
    std::optional<std::string> image = fetch_page_image(page_address);
    m_cache.store(page_address, image);
    return image;
}

std::optional<std::string> WebPageImages::fetch_page_image(const std::string& page_address) const {
    const Result<HttpResponse> response = m_http.get().send(HttpRequest::get(page_address));
    // A failed request or a response without a body gives none, which site_image caches like any
    // other result.
    if (!response || !response->body) return std::nullopt;
    const auto value = find_meta_image(page_text(*response->body));
    if (!value) return std::nullopt;
    return resolve_page_image(page_address, *value);
}

}  // namespace vantorel
