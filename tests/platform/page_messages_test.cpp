/*
 * Tests that PageLoads treats a load handle as stale once start_new runs, and that
 * page_secret_script hands the secret only to the top frame of the given origin.
 */
#include <gtest/gtest.h>

#include "platform/web_window.hpp"

namespace vantorel {
namespace {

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

TEST(PageSecretScript, GivesTheSecretToTheOwnTopFrameOnly) {
    const std::string script = page_secret_script("https://vantorel.invalid", "ab\"cd");
    EXPECT_NE(
        script.find(R"(window.top !== window || location.origin !== "https://vantorel.invalid")"),
        std::string::npos);
    // The embedded quote must come out escaped, so the secret cannot end the script's string
    // literal early.
    EXPECT_NE(script.find(R"(secret: "ab\"cd")"), std::string::npos);
}

}  // namespace
}  // namespace vantorel
