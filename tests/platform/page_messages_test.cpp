#include <gtest/gtest.h>

#include <string>

#include "platform/web_window.hpp"

namespace vantorel {
namespace {

TEST(QuotedCallName, NeverQuotesMoreThanAShortNameWholeCharactersOnly) {
    const std::string ellipsis = "\u2026";
    const std::string sixty_four(64, 'n');
    struct Case {
        const char* what;
        std::string name;
        std::string quoted;
    };
    const Case cases[] = {
        {"short", "get_settings", "get_settings"},
        {"empty", "", ""},
        {"exactly the bound", sixty_four, sixty_four},
        {"one byte over", sixty_four + "n", std::string(61, 'n') + ellipsis},
        {"four mebibytes", std::string(4 << 20, 'n'), std::string(61, 'n') + ellipsis},
        // The cut would split "é" (two bytes at 60 and 61): it goes before it.
        {"a character across the cut", std::string(60, 'n') + "\u00e9" + std::string(10, 'n'),
         std::string(60, 'n') + ellipsis},
        {"ill-formed bytes",
         "a\xFF"
         "b",
         "a\uFFFDb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(quoted_call_name(c.name), c.quoted);
        EXPECT_LE(quoted_call_name(c.name).size(), max_call_name_bytes);
    }
}

TEST(RefusedCallName, RefusesOnlyNamesLongerThanAnyCommandsAndSaysSoShortly) {
    EXPECT_EQ(refused_call_name("get_settings"), std::nullopt);
    EXPECT_EQ(refused_call_name(std::string(64, 'x')), std::nullopt);
    EXPECT_EQ(refused_call_name(std::string(1 << 20, 'x')),
              "Command " + std::string(61, 'x') + "\u2026 not found");
}

TEST(PageLoads, WhatWasMadeForAnEarlierLoadIsNoLongerCurrent) {
    PageLoads loads;
    const PageLoads::Load first = loads.current();
    EXPECT_TRUE(loads.is_current(first));
    loads.start_new();
    const PageLoads::Load second = loads.current();
    EXPECT_FALSE(loads.is_current(first));
    EXPECT_TRUE(loads.is_current(second));
    loads.start_new();
    EXPECT_FALSE(loads.is_current(second));
}

}  // namespace
}  // namespace vantorel
