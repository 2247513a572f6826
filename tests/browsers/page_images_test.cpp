/*
 * Tests how a page's preview image is found. video_thumbnail builds an image address straight from
 * a video page's id. find_meta_image scans raw HTML text for an image meta tag, and
 * resolve_page_image turns that tag's value into an absolute https address against the page.
 * SiteImageCache keeps answers up to a bound. WebPageImages ties these together over a local https
 * fake server, asking for each page once with the crawler user agent, keeping failures too, and
 * giving up on overlong or never-ending pages.
 */
#include "browsers/page_images.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "fakes/http_server.hpp"

namespace vantorel {
namespace {

using testing::FakeHttpServer;

// Builds the expected thumbnail address so each table row only needs the id.
std::string thumbnail(const std::string& id) {
    return "https://i.ytimg.com/vi/" + id + "/hqdefault.jpg";
}

TEST(VideoThumbnail, FormsTheThumbnailOfVideoPagesOnly) {
    // The watch form reads v from anywhere in the query. shorts, embed, live and the short host
    // take the next path segment and stop at "/" or "?". The id is percent-decoded (a%2Db gives
    // a-b). An empty id, a dot in the id, a channel page or another host gives none.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"https://www.youtube.com/watch?v=abc_DEF-123", thumbnail("abc_DEF-123")},
        {"https://m.youtube.com/watch?feature=x&v=abc123&t=4", thumbnail("abc123")},
        {"https://youtube.com/watch?v=a%2Db", thumbnail("a-b")},
        {"https://music.youtube.com/watch?v=song1", thumbnail("song1")},
        {"https://www.youtube.com/shorts/abc123", thumbnail("abc123")},
        {"https://www.youtube.com/embed/abc123?autoplay=1", thumbnail("abc123")},
        {"https://www.youtube.com/live/abc123/more", thumbnail("abc123")},
        {"https://youtu.be/abc123?t=10", thumbnail("abc123")},
        {"https://www.youtube.com/watch?v=", std::nullopt},
        {"https://www.youtube.com/watch?v=abc.def", std::nullopt},
        {"https://www.youtube.com/channel/abc123", std::nullopt},
        {"https://www.youtube.com/shorts/", std::nullopt},
        {"https://youtu.be/", std::nullopt},
        {"https://example.com/watch?v=abc123", std::nullopt},
        {"not an address", std::nullopt},
    };
    for (const auto& [address, image] : cases) {
        SCOPED_TRACE(address);
        EXPECT_EQ(video_thumbnail(address), image);
    }
}

TEST(FindMetaImage, ReadsTheBestTagAsPlainText) {
    // This is a text scan, not an HTML parse. Names ignore ASCII case, a tag inside a comment
    // still counts, and "<metadata" is read like "<meta". A value needs quotes, no spaces around
    // "=", and no ">" inside. og:image:url matches only with double quotes. The first good
    // og:image wins over twitter:image wherever each appears. og:image:width is not an image, and
    // an unquoted og:image falls back to twitter:image.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {R"(<meta property="og:image" content="https://a/x.png">)", "https://a/x.png"},
        {R"(<META PROPERTY="OG:IMAGE" CONTENT="/Up.png">)", "/Up.png"},
        {R"(<meta property='og:image' content='single.png'>)", "single.png"},
        {R"(<meta property="og:image:url" content="url.png">)", "url.png"},
        {R"(<meta property='og:image:url' content='no.png'>)", std::nullopt},
        {R"(<meta name="twitter:image" content="t.png"><meta property="og:image" content="o.png">)",
         "o.png"},
        {R"(<meta property="og:image" content="1.png"><meta property="og:image" content="2.png">)",
         "1.png"},
        {R"(<meta name="twitter:image" content="t.png"><meta property="og:image:width" content="9">)",
         "t.png"},
        {R"(<!-- <meta property="og:image" content="comment.png"> -->)", "comment.png"},
        {R"(<metadata property="og:image" content="longer.png">)", "longer.png"},
        {R"(<meta property="og:image" content=bare.png>)", std::nullopt},
        {R"(<meta property="og:image" content = "spaced.png">)", std::nullopt},
        {R"(<meta property="og:image" content="a>b.png">)", std::nullopt},
        {R"(<meta property="og:image" content="none.png"><meta name="twitter:image" content="t.png">)",
         "none.png"},
        {R"(<meta property="og:image" content=x><meta name="twitter:image" content="t.png">)",
         "t.png"},
        {R"(<meta property="og:image" content="unclosed)", std::nullopt},
        {"no tags at all", std::nullopt},
    };
    for (const auto& [page, value] : cases) {
        SCOPED_TRACE(page);
        EXPECT_EQ(find_meta_image(page), value);
    }
}

TEST(ResolvePageImage, ResolvesAgainstThePageAndKeepsHttpsOnly) {
    // The page ends in a fragment: an empty value gives the page address without it.
    const std::string page = "https://example.com/dir/page.html#top";
    // Values resolve like links. "/img" is resolved against the host, "b.png" against the page's
    // directory, and "//" takes the page's scheme. "&amp;" becomes "&". Any non-https result gives
    // none.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"/img/a.png", "https://example.com/img/a.png"},
        {"b.png", "https://example.com/dir/b.png"},
        {"//cdn.example.net/c.png", "https://cdn.example.net/c.png"},
        {"https://other.example/d.png?x=1&amp;y=2", "https://other.example/d.png?x=1&y=2"},
        {"", "https://example.com/dir/page.html"},
        {"http://example.com/insecure.png", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
    };
    for (const auto& [value, image] : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(resolve_page_image(page, value), image);
    }
    // An http page gives none even for a relative value, and an unparseable page gives none even
    // for an absolute https value.
    EXPECT_EQ(resolve_page_image("http://example.com/", "/a.png"), std::nullopt);
    EXPECT_EQ(resolve_page_image("not a page", "https://example.com/a.png"), std::nullopt);
}

TEST(SiteImageCache, EmptiesItselfBeforeStoringPastTheBound) {
    SiteImageCache cache;
    // i runs from 0 to max_entries inclusive, so max_entries + 1 entries are stored and the cache
    // may sit one past the bound without clearing.
    for (std::size_t i = 0; i <= SiteImageCache::max_entries; ++i) {
        cache.store("https://example.com/" + std::to_string(i), std::nullopt);
    }
    EXPECT_EQ(cache.size(), SiteImageCache::max_entries + 1);
    // This store is the one past the bound. It empties the cache first, so only this entry remains
    // and entry 0 is gone.
    cache.store("https://example.com/last", "https://example.com/i.png");
    EXPECT_EQ(cache.size(), 1u);
    // find's outer optional is empty when nothing is cached; an inner nullopt is a cached "no
    // image" answer.
    EXPECT_EQ(cache.find("https://example.com/last"),
              std::optional<std::optional<std::string>>("https://example.com/i.png"));
    EXPECT_EQ(cache.find("https://example.com/0"), std::nullopt);
}

// Builds a double-quoted tag with property and content in the form find_meta_image accepts.
std::string meta(const std::string& name, const std::string& content) {
    return "<meta property=\"" + name + "\" content=\"" + content + "\">";
}

class WebPageImagesTest : public ::testing::Test {
  protected:
    WebPageImagesTest() {
        auto& routes = server.routes();
        // Copies body and status into each handler, so every route serves fixed HTML; the status
        // defaults to 200.
        const auto page = [](std::string body, int status = 200) {
            return [body, status](const httplib::Request&, httplib::Response& response) {
                response.status = status;
                response.set_content(body, "text/html; charset=utf-8");
            };
        };
        routes.Get("/og", page(meta("og:image", "https://images.example/og.png")));
        routes.Get("/twitter", page("<head>" + meta("twitter:image", "/img/t.png") + "</head>"));
        routes.Get("/protocol-relative", page(meta("og:image", "//cdn.example/p.png")));
        // The image is expected even with a 404, so the status does not block the scan.
        routes.Get("/missing", page(meta("og:image", "/img/404.png"), 404));
        routes.Get("/plain", page("<html><title>No image</title></html>"));
        routes.Get("/insecure", page(meta("og:image", "http://images.example/i.png")));
        // The image in the redirect target is resolved against /old, giving /relative.png rather
        // than /moved/relative.png.
        routes.Get("/old", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("/moved/new", 302);
        });
        routes.Get("/moved/new", page(meta("og:image", "relative.png")));
        // The last tag that the first 600,000 characters hold, then 1 MB more: reading stops
        // at 2,400,000 bytes without changing what the scan sees.
        const std::string four_bytes = "\U0001F600";
        // 599,900 four-byte characters take 2,399,600 bytes. The 46-character tag then ends at
        // character 599,946 and byte 2,399,646, inside both limits, while the 1,000,000 trailing
        // spaces go past the byte cap.
        std::string fits;
        for (int i = 0; i < 599'900; ++i) fits += four_bytes;
        fits += meta("og:image", "/fits.png") + std::string(1'000'000, ' ');
        routes.Get("/long-fits", page(fits));
        std::string past;
        // 600,000 one-byte characters fill the whole character limit, so the tag starts at
        // character 600,001 and is missed although its bytes sit far below the byte cap.
        for (int i = 0; i < 600'000; ++i) past += 'x';
        past += meta("og:image", "/past.png");
        routes.Get("/long-past", page(past));
        // The handler blocks until the server stops, so only the client's timeout can end this
        // request.
        routes.Get("/hangs", [this](const httplib::Request&, httplib::Response& response) {
            server.hold_until_stopped();
            response.set_content("", "text/html");
        });
        server.start();
    }

    // Starts from the default fetch options and adds the fake server's CA file, so the https
    // connection to it can succeed.
    PageFetchOptions options() const {
        PageFetchOptions fetch = page_fetch_options();
        fetch.extra_ca_file = server.ca_file();
        return fetch;
    }

    // The server uses https because resolved images must be https for the tests to expect anything
    // but none.
    FakeHttpServer server{FakeHttpServer::Scheme::https};
};

TEST_F(WebPageImagesTest, FindsThePageImageTheWayACrawlerSeesIt) {
    WebPageImages images(options());
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"/og", "https://images.example/og.png"},
        {"/twitter", server.url("/img/t.png")},
        {"/protocol-relative", "https://cdn.example/p.png"},
        {"/missing", server.url("/img/404.png")},
        {"/plain", std::nullopt},
        {"/insecure", std::nullopt},
        // Resolved against the address asked for, not the redirect's target.
        {"/old", server.url("/relative.png")},
        {"/long-fits", server.url("/fits.png")},
        {"/long-past", std::nullopt},
    };
    for (const auto& [path, image] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(images.site_image(server.url(path)), image);
    }
    // Every request, the redirect's follow-up included, must carry the crawler user agent.
    for (const auto& request : server.requests()) {
        EXPECT_EQ(request.header("User-Agent"), std::string(crawler_user_agent)) << request.path;
    }
}

TEST_F(WebPageImagesTest, AsksForEachPageOnceFailuresIncluded) {
    WebPageImages images(options());
    // A second call must return the first answer without a new request, both for a page with an
    // image and for /plain, which has none.
    for (const char* path : {"/og", "/plain"}) {
        SCOPED_TRACE(path);
        const auto first = images.site_image(server.url(path));
        const std::size_t requests = server.request_count();
        EXPECT_EQ(images.site_image(server.url(path)), first);
        EXPECT_EQ(server.request_count(), requests);
    }
    // Video thumbnails need no request and are not kept.
    EXPECT_EQ(images.site_image("https://youtu.be/abc"), thumbnail("abc"));
    // Only the two fetched pages are cached; the thumbnail address added nothing.
    EXPECT_EQ(images.cache().size(), 2u);
}

TEST_F(WebPageImagesTest, APageThatNeverEndsGivesNoneAfterTheTimeOut) {
    PageFetchOptions fetch = options();
    fetch.timeout = std::chrono::milliseconds(1500);
    WebPageImages images(fetch);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(images.site_image(server.url("/hangs")), std::nullopt);
    // The ten-second bound only shows the fetch ended instead of hanging. Port 1 on loopback gives
    // an address that cannot be reached and must also yield none.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(images.site_image("https://127.0.0.1:1/unreachable"), std::nullopt);
}

}  // namespace
}  // namespace vantorel
