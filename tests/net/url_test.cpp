#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/url.hpp"
#include "net/url_encoding.hpp"

namespace vantorel {
namespace {

struct UrlCase {
    const char* input;
    const char* serialized;  // nullptr: the text is refused
};

TEST(Url, SerializesInOneCanonicalForm) {
    const UrlCase cases[] = {
        {"HTTPS://WWW.Example.COM", "https://www.example.com/"},
        {"https://example.com:443/a/../b?x=1#f", "https://example.com/b?x=1#f"},
        {"http://example.com:80", "http://example.com/"},
        {"http://example.com:8080/x", "http://example.com:8080/x"},
        {"https://127.0.0.1:2999/liveclientdata/gamestats",
         "https://127.0.0.1:2999/liveclientdata/gamestats"},
        {"https://[::1]:8443/", "https://[::1]:8443/"},
        {"https://example.com/a b?c d", "https://example.com/a%20b?c%20d"},
        {"https://example.com/\xC3\xBC", "https://example.com/%C3%BC"},
        {"https://example.com?x", "https://example.com/?x"},
        {"https://user:secret@example.com/", "https://user:secret@example.com/"},
        {"https://B\u00FCcher.de/x", "https://xn--bcher-kva.de/x"},
        {"https://xn--a.com/", nullptr},
        // A full-width solidus maps to "/": the name would become another host and a path.
        {"https://evil.test\uFF0Fexample.com/", nullptr},
        {"example.com/x", nullptr},
        {"https://", nullptr},
        {"https://example.com:99999/", nullptr},
        {"https://example.com:port/", nullptr},
        {"https://exa mple.com/", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const auto url = parse_url(c.input);
        if (c.serialized == nullptr) {
            EXPECT_FALSE(url) << url->to_string();
        } else {
            ASSERT_TRUE(url) << url.error().message;
            EXPECT_EQ(url->to_string(), c.serialized);
        }
    }
}

TEST(Url, KeepsPartsApart) {
    const auto url = parse_url("HTTP://Www.Example.com:8080/a/b?q=1&r=2#top");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme, "http");
    EXPECT_EQ(url->host, "www.example.com");
    EXPECT_EQ(url->port, 8080);
    EXPECT_EQ(url->path, "/a/b");
    EXPECT_EQ(url->query, "q=1&r=2");
    EXPECT_EQ(url->fragment, "top");
}

TEST(Url, ResolvesReferencesLikeABrowser) {
    const auto base = parse_url("https://a.com/dir/page?q#frag");
    ASSERT_TRUE(base);
    const UrlCase cases[] = {
        {"", "https://a.com/dir/page?q"},
        {"#z", "https://a.com/dir/page?q#z"},
        {"?z", "https://a.com/dir/page?z"},
        {"//b.com/img.png", "https://b.com/img.png"},
        {"/img/a.png", "https://a.com/img/a.png"},
        {"img.png", "https://a.com/dir/img.png"},
        {"../img.png", "https://a.com/img.png"},
        {"HTTP://C.com/x", "http://c.com/x"},
        {"  /x\n", "https://a.com/x"},
        {"/a\tb", "https://a.com/ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const auto resolved = resolve_url(*base, c.input);
        ASSERT_TRUE(resolved) << resolved.error().message;
        EXPECT_EQ(resolved->to_string(), c.serialized);
    }
}

TEST(Url, DoesNotTurnAForeignSchemeIntoAPathOnTheBase) {
    const auto base = parse_url("https://a.com/dir/page");
    ASSERT_TRUE(base);
    const auto resolved = resolve_url(*base, "javascript:alert(1)");
    EXPECT_FALSE(resolved && resolved->host == "a.com") << resolved->to_string();
}

struct EncodeCase {
    std::string input;
    std::string expected;
};

TEST(UrlEncoding, PercentEncodesAllButUnreservedBytes) {
    const EncodeCase cases[] = {
        {"abcXYZ019-._~", "abcXYZ019-._~"},
        {"two words", "two%20words"},
        {"b\xC3\xBC"
         "cher.de",
         "b%C3%BCcher.de"},
        {"a/b?c=d&e#f+g", "a%2Fb%3Fc%3Dd%26e%23f%2Bg"},
        {std::string("\0\x7F", 2), "%00%7F"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(percent_encode(c.input), c.expected);
        EXPECT_EQ(percent_decode(c.expected), c.input);
    }
}

TEST(UrlEncoding, PercentDecodeKeepsBrokenEscapes) {
    EXPECT_EQ(percent_decode("%41%2f%zz%4"), "A/%zz%4");
    EXPECT_EQ(percent_decode("a+b"), "a+b");
    EXPECT_EQ(percent_decode("a+b", true), "a b");
}

TEST(UrlEncoding, ReadsFormText) {
    struct Case {
        const char* input;
        std::vector<QueryPair> expected;
    };
    const Case cases[] = {
        {"v=abc_DEF-123&t=10", {{"v", "abc_DEF-123"}, {"t", "10"}}},
        {"&&v=1&", {{"v", "1"}}},
        {"flag", {{"flag", ""}}},
        {"q=a+b%26c", {{"q", "a b&c"}}},
        {"q=a%2Bb+c", {{"q", "a+b c"}}},
        {"=x&a=b=c", {{"", "x"}, {"a", "b=c"}}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(parse_form_urlencoded(c.input), c.expected);
    }
}

}  // namespace
}  // namespace vantorel
