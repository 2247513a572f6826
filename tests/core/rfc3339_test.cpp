/*
 * Checks `parse_rfc3339` against a table of texts and the seconds since the Unix epoch each should
 * give, or no value when the text must be refused. Accepted spellings include a lowercase T and Z,
 * a space in place of T, any fraction of a second and numeric offsets written with a colon. Each
 * case runs under its own trace, so a failure names its text.
 */
#include "core/rfc3339.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace vantorel {
namespace {

struct TimeCase {
    const char* text;
    std::optional<std::int64_t> seconds;
};

TEST(Rfc3339, ReadsTheInternetFormInEveryAllowedSpellingAndRefusesTheRest) {
    // The first seven rows name one instant: 2024-01-15 00:00 UTC is 1705276800, and 20 h 30 min
    // (73800 s) more gives 1705350600; with +02:00 the local 22:30 moves back two hours, with
    // -02:30 the local 18:00 moves forward two and a half. A leap second reads as the second
    // before it, 1483228799, one below the next midnight.
    const TimeCase cases[] = {
        {"2024-01-15T20:30:00.000Z", 1705350600},
        {"2024-01-15T20:30:00Z", 1705350600},
        {"2024-01-15t20:30:00z", 1705350600},
        {"2024-01-15 20:30:00Z", 1705350600},
        {"2024-01-15T20:30:00.999999999Z", 1705350600},  // the fraction is dropped
        {"2024-01-15T22:30:00+02:00", 1705350600},
        {"2024-01-15T18:00:00-02:30", 1705350600},
        {"2024-02-29T00:00:00Z", 1709164800},  // a leap day
        {"2016-12-31T23:59:60Z", 1483228799},  // a leap second
        {"1970-01-01T00:00:00Z", 0},
        {"1969-12-31T23:59:59Z", -1},  // before 1970 reads, the caller decides
        {"1970-01-01T00:30:00+01:00", -1800},
        {"2023-02-29T00:00:00Z", std::nullopt},  // no such day
        {"2024-13-01T00:00:00Z", std::nullopt},
        {"2024-01-15T24:00:00Z", std::nullopt},
        {"2024-01-15T20:60:00Z", std::nullopt},
        {"2024-01-15T20:30:61Z", std::nullopt},
        {"2024-01-15T20:30:00", std::nullopt},  // no offset
        {"2024-01-15T20:30:00+0200", std::nullopt},
        {"2024-01-15T20:30:00+24:00", std::nullopt},
        {"2024-01-15T20:30:00.Z", std::nullopt},  // a dot without digits
        {"2024-01-15T20:30Z", std::nullopt},
        {"2024-1-15T20:30:00Z", std::nullopt},
        {"2024-01-15X20:30:00Z", std::nullopt},
        {"2024-01-15T20:30:00Z ", std::nullopt},  // nothing may follow
        {" 2024-01-15T20:30:00Z", std::nullopt},
        {"+2024-01-15T20:30:00Z", std::nullopt},
        {"", std::nullopt},
        {"not a time", std::nullopt},
    };
    for (const TimeCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_rfc3339(c.text), c.seconds);
    }
}

}  // namespace
}  // namespace vantorel
