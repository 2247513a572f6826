/*
 * Parses an RFC 3339 date-time with a single forward cursor. The two helpers read fixed-width
 * digits or one expected character at `pos` and advance it only on success. parse_rfc3339 chains
 * them field by field and rejects the text at the first mismatch. The calendar date is checked and
 * converted to days through std::chrono.
 */
#include "core/rfc3339.hpp"

#include <chrono>

namespace vantorel {

namespace {

// Reads exactly `count` ASCII digits at `pos`, moving past them.
std::optional<int> digits(std::string_view text, std::size_t& pos, std::size_t count) {
    // Requires pos <= text.size(). Every caller keeps this, because pos only moves past characters
    // that were already checked.
    if (text.size() - pos < count) return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[pos + i];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    pos += count;
    return value;
}

bool expect(std::string_view text, std::size_t& pos, char wanted) {
    if (pos >= text.size() || text[pos] != wanted) return false;
    ++pos;
    return true;
}

}  // namespace

std::optional<std::int64_t> parse_rfc3339(std::string_view text) {
    using namespace std::chrono;

    std::size_t pos = 0;
    const auto year_value = digits(text, pos, 4);
    if (!year_value || !expect(text, pos, '-')) return std::nullopt;
    const auto month_value = digits(text, pos, 2);
    if (!month_value || !expect(text, pos, '-')) return std::nullopt;
    const auto day_value = digits(text, pos, 2);
    if (!day_value) return std::nullopt;
    const year_month_day date{year(*year_value), month(static_cast<unsigned>(*month_value)),
                              day(static_cast<unsigned>(*day_value))};
    // Rejects days the calendar lacks, such as 2023-02-29 or 2023-04-31.
    if (!date.ok()) return std::nullopt;

    if (pos >= text.size() || (text[pos] != 'T' && text[pos] != 't' && text[pos] != ' ')) {
        return std::nullopt;
    }
    ++pos;
    const auto hour_value = digits(text, pos, 2);
    if (!hour_value || *hour_value > 23 || !expect(text, pos, ':')) return std::nullopt;
    const auto minute_value = digits(text, pos, 2);
    if (!minute_value || *minute_value > 59 || !expect(text, pos, ':')) return std::nullopt;
    auto second_value = digits(text, pos, 2);
    if (!second_value || *second_value > 60) return std::nullopt;
    // A leap second is folded onto :59, so 23:59:60Z gives the same count as 23:59:59Z.
    if (*second_value == 60) second_value = 59;

    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        const std::size_t first = pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
        // The fraction's digits are skipped, not used; a bare "." with no digit after it is
        // rejected.
        if (pos == first) return std::nullopt;
    }

    std::int64_t offset_seconds = 0;
    if (pos < text.size() && (text[pos] == 'Z' || text[pos] == 'z')) {
        ++pos;
    } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        const bool east = text[pos] == '+';
        ++pos;
        const auto offset_hours = digits(text, pos, 2);
        if (!offset_hours || *offset_hours > 23 || !expect(text, pos, ':')) return std::nullopt;
        const auto offset_minutes = digits(text, pos, 2);
        if (!offset_minutes || *offset_minutes > 59) return std::nullopt;
        offset_seconds = (*offset_hours * 3600LL + *offset_minutes * 60LL) * (east ? 1 : -1);
    } else {
        return std::nullopt;
    }
    // Anything after the zone, even a trailing space, makes the whole text invalid.
    if (pos != text.size()) return std::nullopt;

    const std::int64_t days = sys_days(date).time_since_epoch().count();
    const std::int64_t local =
        days * 86400 + *hour_value * 3600LL + *minute_value * 60LL + *second_value;
    // Subtracting the offset turns local time into UTC. For 2000-01-01T01:00:00+01:00 this gives
    // 10957 days * 86400 + 3600 - 3600 = 946684800.
    return local - offset_seconds;
}

}  // namespace vantorel
