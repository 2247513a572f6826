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

}  // namespace
}  // namespace vantorel
