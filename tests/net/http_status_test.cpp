#include "net/http_status.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vantorel {
namespace {

TEST(HttpReasonPhrase, GivesTheRegisteredPhraseOfEveryStatusPeopleMeet) {
    struct Case {
        int status;
        std::optional<std::string> phrase;
    };
    const Case cases[] = {
        {100, "Continue"},
        {200, "OK"},
        {204, "No Content"},
        {308, "Permanent Redirect"},
        {400, "Bad Request"},
        {404, "Not Found"},
        {413, "Content Too Large"},
        {422, "Unprocessable Content"},
        {425, "Too Early"},
        {429, "Too Many Requests"},
        {431, "Request Header Fields Too Large"},
        {451, "Unavailable For Legal Reasons"},
        {500, "Internal Server Error"},
        {503, "Service Unavailable"},
        {511, "Network Authentication Required"},
        // Unused, unassigned or out of range: the caller words these itself.
        {306, std::nullopt},
        {418, std::nullopt},
        {420, std::nullopt},
        {509, std::nullopt},
        {599, std::nullopt},
        {0, std::nullopt},
        {-404, std::nullopt},
        {1000, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(http_reason_phrase(c.status), c.phrase);
    }
}

}  // namespace
}  // namespace vantorel
