// What both systems' windows decide without a display: whether a close request closes the
// window, which page load a message was made for, and the one script each gives its page.

#include "platform/web_window.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace vantorel {
namespace {

TEST(CloseDecision, TheHandlerDecidesAndAMissingOrFailingOneLetsTheWindowClose) {
    struct Case {
        const char* name;
        std::function<CloseDecision()> handler;
        CloseDecision expected;
    };
    const Case cases[] = {
        {"no handler", nullptr, CloseDecision::close},
        {"keeps it open", [] { return CloseDecision::keep_open; }, CloseDecision::keep_open},
        {"closes it", [] { return CloseDecision::close; }, CloseDecision::close},
        {"throws", []() -> CloseDecision { throw std::runtime_error("broken"); },
         CloseDecision::close},
        {"throws no exception", []() -> CloseDecision { throw 7; }, CloseDecision::close},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decide_close(c.handler), c.expected);
    }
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

TEST(PageSecretScript, GivesTheSecretToTheOwnTopFrameOnly) {
    const std::string script = page_secret_script("https://vantorel.invalid", "ab\"cd");
    EXPECT_NE(
        script.find(R"(window.top !== window || location.origin !== "https://vantorel.invalid")"),
        std::string::npos);
    EXPECT_NE(script.find(R"(secret: "ab\"cd")"), std::string::npos);
}

}  // namespace
}  // namespace vantorel
