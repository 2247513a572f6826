/*
 * Tests read_update_feed on JSON documents built by feed(), which offers one version with entries
 * for two platforms. A newer version for the asked platform must come back with its fields and the
 * whole document. Versions that are equal, older, only a pre-release or only a different build,
 * and platforms with no entry, give an empty result. Malformed documents fail with a fixed prefix
 * followed by the reason.
 */
#include "update/update_feed.hpp"

#include <gtest/gtest.h>

namespace vantorel {
namespace {

using nlohmann::json;

// Parsed once for every test, and dereferenced without a check, so parse_semantic_version must
// accept 0.1.5.
const SemanticVersion running = *parse_semantic_version("0.1.5");

json feed(const char* version) {
    return json{
        {"version", version},
        {"notes", "Faster"},
        {"pub_date", "2024-05-01T12:00:00Z"},
        {"platforms",
         {{"linux-x86_64", {{"url", "https://example.test/v.bin"}, {"signature", "c2ln"}}},
          {"windows-x86_64", {{"url", "https://example.test/v.exe"}, {"signature", "d2lu"}}}}}};
}

TEST(UpdateFeed, OffersANewerVersionForThisPlatformOnly) {
    auto offered = read_update_feed(feed("0.2.0"), "linux-x86_64", running);
    ASSERT_TRUE(offered) << offered.error().message;
    ASSERT_TRUE(*offered);
    EXPECT_EQ((*offered)->version, "0.2.0");
    EXPECT_EQ((*offered)->notes, "Faster");
    EXPECT_EQ((*offered)->date, "2024-05-01T12:00:00Z");
    EXPECT_EQ((*offered)->url, "https://example.test/v.bin");
    EXPECT_EQ((*offered)->signature, "c2ln");
    // raw keeps the entire document, including the other platform's entry.
    EXPECT_EQ((*offered)->raw, feed("0.2.0"));

    const struct {
        const char* name;
        json document;
        const char* platform;
    } nothing_new[] = {
        {"the same version", feed("0.1.5"), "linux-x86_64"},
        {"an older version", feed("0.1.4"), "linux-x86_64"},
        {"a pre-release of the running version", feed("0.1.5-rc.1"), "linux-x86_64"},
        {"only the build differs", feed("0.1.5+2"), "linux-x86_64"},
        {"no entry for this platform", feed("0.2.0"), "linux-aarch64"},
    };
    for (const auto& entry : nothing_new) {
        SCOPED_TRACE(entry.name);
        auto read = read_update_feed(entry.document, entry.platform, running);
        ASSERT_TRUE(read) << read.error().message;
        EXPECT_FALSE(*read);
    }
}

TEST(UpdateFeed, MalformedFeedsAreRefusedWithTheReason) {
    // Each helper starts from a valid 0.2.0 feed and breaks exactly one thing, so the refusal must
    // come from that change.
    const auto without = [](const char* key) {
        json document = feed("0.2.0");
        document.erase(key);
        return document;
    };
    const auto with = [](const char* key, json value) {
        json document = feed("0.2.0");
        document[key] = std::move(value);
        return document;
    };
    const auto with_entry = [](json entry) {
        json document = feed("0.2.0");
        document["platforms"]["linux-x86_64"] = std::move(entry);
        return document;
    };
    const struct {
        const char* name;
        json document;
        const char* reason;
    } cases[] = {
        {"not an object", json::array({1}), "it is not a JSON object"},
        {"no version", without("version"), "the feed has no \"version\" text"},
        {"version not a text", with("version", 2), "the feed has no \"version\" text"},
        {"version not semantic", feed("2.0"), "2.0 is not a semantic version"},
        {"notes not a text", with("notes", {{"en", "x"}}), "\"notes\" is not a text"},
        {"no platforms", without("platforms"), "it has no \"platforms\" object"},
        {"entry not an object", with_entry("https://example.test/v.bin"),
         "the entry \"linux-x86_64\" is not an object"},
        {"entry without url", with_entry({{"signature", "c2ln"}}),
         "the entry \"linux-x86_64\" has no \"url\" text"},
        {"artifact over plain http",
         with_entry({{"url", "http://example.test/v"}, {"signature", "c2ln"}}),
         "the entry \"linux-x86_64\" has no https \"url\""},
        {"entry without signature", with_entry({{"url", "https://example.test/v"}}),
         "the entry \"linux-x86_64\" has no \"signature\" text"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        auto read = read_update_feed(entry.document, "linux-x86_64", running);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().message,
                  std::string("The update feed is not valid: ") + entry.reason);
    }
}

}  // namespace
}  // namespace vantorel
