#include "update/version.hpp"

#include <gtest/gtest.h>

namespace vantorel {
namespace {

SemanticVersion version(const char* text) {
    auto parsed = parse_semantic_version(text);
    EXPECT_TRUE(parsed) << text;
    return parsed ? *parsed : SemanticVersion{};
}

// Each pair in the order of precedence, lower first: a feed offering the second must count as
// newer than a program running the first.
TEST(SemanticVersion, NewerVersionsOrderByPrecedenceNotByText) {
    const std::pair<const char*, const char*> ascending[] = {
        {"0.1.5", "0.1.6"},
        {"0.1.9", "0.1.10"},  // numbers, not text
        {"0.9.0", "0.10.0"},
        {"1.99.99", "2.0.0"},
        {"1.0.0-alpha", "1.0.0"},  // a pre-release comes before its release
        {"1.0.0-alpha", "1.0.0-alpha.1"},
        {"1.0.0-alpha.1", "1.0.0-alpha.beta"},  // numeric identifiers before alphanumeric
        {"1.0.0-beta.2", "1.0.0-beta.11"},
        {"1.0.0-rc.1", "1.0.0"},
        {"1.0.0-Z", "1.0.0-a"},  // ASCII order
        {"18446744073709551614.0.0", "18446744073709551615.0.0"},
    };
    for (const auto& [lower, higher] : ascending) {
        SCOPED_TRACE(std::string(lower) + " < " + higher);
        EXPECT_TRUE(compare_precedence(version(lower), version(higher)) < 0);
        EXPECT_TRUE(compare_precedence(version(higher), version(lower)) > 0);
    }
    EXPECT_TRUE(compare_precedence(version("1.2.3+build.5"), version("1.2.3")) == 0)
        << "the build part plays no part";
    EXPECT_EQ(version("1.2.3-beta.2+exp.sha.5114f85").build, "exp.sha.5114f85");
}

TEST(SemanticVersion, RefusesTextsThatAreNotSemanticVersions) {
    const char* invalid[] = {
        "",          "1",      "1.2",    "1.2.3.4",  "v1.2.3",     "01.2.3",
        "1.02.3",    "1.2.03", "1.2.3-", "1.2.3-01", "1.2.3-a..b", "1.2.3+",
        "1.2.3-a_b", " 1.2.3", "1.2.-3", "1..3",     "-1.2.3",     "18446744073709551616.0.0",
    };
    for (const char* text : invalid) {
        SCOPED_TRACE(text);
        auto parsed = parse_semantic_version(text);
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error().message, std::string(text) + " is not a semantic version");
    }
}

}  // namespace
}  // namespace vantorel
