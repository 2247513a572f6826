#pragma once
// The preview image of a web page, for a site rule's "{image}": a video's thumbnail, formed
// from the address alone, or the image a page names in its "og:image", "og:image:url" or
// "twitter:image" meta tag, fetched the way a link-preview crawler fetches it. Results of page
// fetches are kept in a cache, failures included.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "browsers/browser_sources.hpp"
#include "net/endpoint_options.hpp"
#include "net/shared_http_client.hpp"

namespace vantorel {

// The User-Agent of Discord's link-preview crawler: pages answer it with the tags a preview
// needs.
inline constexpr std::string_view crawler_user_agent =
    "Mozilla/5.0 (compatible; Discordbot/2.0; +https://discordapp.com)";

// Only the first 600,000 characters of a page are looked at; 4 bytes per character at most,
// so reading stops after this many bytes without changing any result.
inline constexpr std::size_t page_text_characters = 600'000;
inline constexpr std::size_t page_read_bytes = 4 * page_text_characters;

// The thumbnail of a video page of the video site (main, mobile, music and short-link hosts):
// "https://i.ytimg.com/vi/{id}/hqdefault.jpg" for the id in "?v=", in "/embed/", "/shorts/"
// or "/live/", or in the short link's path; none for any other page or an id with characters
// other than ASCII letters, digits, "-" and "_". Pure.
std::optional<std::string> video_thumbnail(std::string_view page_address);

// The page text as the scan reads it: the body decoded as UTF-8 (bad bytes as U+FFFD), cut to
// its first page_text_characters characters. Pure.
std::string page_text(std::string_view body);

// The meta-tag scan, over the page as plain text (not parsed as HTML), ASCII letters compared
// without regard to case: each "<meta" up to the next ">" is a tag; a tag naming og:image (in
// double or single quotes) or og:image:url (double quotes) ranks first, twitter:image (either
// quote) second; its value is what follows its first content= inside the quote that opens it.
// The first tag of the best rank that has a value gives it, as written. Pure.
std::optional<std::string> find_meta_image(std::string_view text);

// A meta tag's value as an image address: "&amp;" read as "&", resolved against the page's
// address by URL rules; none unless the result is an https address. Pure.
std::optional<std::string> resolve_page_image(std::string_view page_address,
                                              std::string_view value);

// The page fetches' results by page address, none included. Emptied before a store when it
// holds more than max_entries, so it never holds more than max_entries + 1. Thread-safe; the
// lock is held only for the map operation.
class SiteImageCache {
  public:
    static constexpr std::size_t max_entries = 200;

    // The stored result (itself possibly none), or none when the address is not stored.
    std::optional<std::optional<std::string>> find(const std::string& page_address) const;
    void store(const std::string& page_address, std::optional<std::string> image);
    std::size_t size() const;

  private:
    mutable std::mutex m_mutex;
    std::map<std::string, std::optional<std::string>> m_images;
};

// No base: the pages are whole addresses. The time-out bounds the whole fetch, body included.
using PageFetchOptions = EndpointOptions;

// How the engine fetches pages: as a crawler, for at most 6 s each.
inline PageFetchOptions page_fetch_options() {
    return PageFetchOptions{{}, std::string(crawler_user_agent), std::chrono::milliseconds(6000)};
}

// The engine's page-image source. site_image blocks the calling thread while it fetches a page
// (at most the time-out), with one HTTP client for all pages, made at the first fetch;
// redirects are followed, the reply's status is not looked at, and the body is read up to
// page_read_bytes. Every failure gives none. Any thread.
class WebPageImages final : public PageImages {
  public:
    explicit WebPageImages(PageFetchOptions options = page_fetch_options());

    std::optional<std::string> site_image(const std::string& page_address) override;

    const SiteImageCache& cache() const { return m_cache; }

  private:
    std::optional<std::string> fetch_page_image(const std::string& page_address) const;

    SharedHttpClient m_http;
    SiteImageCache m_cache;
};

}  // namespace vantorel
