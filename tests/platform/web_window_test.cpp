// What both systems' windows decide without a display: whether a close request closes the
// window, and which page load a message was made for.

#include "platform/web_window.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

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

}  // namespace
}  // namespace vantorel
