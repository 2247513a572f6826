#include "update/version.hpp"

#include <algorithm>

#include "core/ascii.hpp"

namespace vantorel {

namespace {

bool is_identifier_character(char character) {
    return is_ascii_digit(character) || (character >= 'a' && character <= 'z') ||
           (character >= 'A' && character <= 'Z') || character == '-';
}

// A numeric part: digits only, no leading zero unless it is "0", at most 2^64 - 1.
bool read_number(std::string_view text, std::uint64_t& value) {
    if (text.empty() || !is_ascii_digits(text) || (text.size() > 1 && text.front() == '0')) {
        return false;
    }
    value = 0;
    for (const char digit : text) {
        const auto added = static_cast<std::uint64_t>(digit - '0');
        if (value > (UINT64_MAX - added) / 10) return false;
        value = value * 10 + added;
    }
    return true;
}

// Splits at '.' into identifiers; false when one is empty or holds a character that none may.
bool split_identifiers(std::string_view text, std::vector<std::string>& identifiers) {
    for (;;) {
        const auto dot = text.find('.');
        const std::string_view identifier = text.substr(0, dot);
        if (identifier.empty() ||
            !std::all_of(identifier.begin(), identifier.end(), is_identifier_character)) {
            return false;
        }
        identifiers.emplace_back(identifier);
        if (dot == std::string_view::npos) return true;
        text.remove_prefix(dot + 1);
    }
}

std::weak_ordering compare_identifiers(const std::string& a, const std::string& b) {
    const bool a_numeric = is_ascii_digits(a);
    const bool b_numeric = is_ascii_digits(b);
    if (a_numeric && b_numeric) {
        // Without leading zeros, the longer number is the larger one.
        if (a.size() != b.size()) return a.size() <=> b.size();
        return a.compare(b) <=> 0;
    }
    if (a_numeric != b_numeric) {
        return a_numeric ? std::weak_ordering::less : std::weak_ordering::greater;
    }
    return a.compare(b) <=> 0;
}

}  // namespace

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
    const auto invalid = [text] { return fail(std::string(text) + " is not a semantic version"); };
    SemanticVersion version;
    std::string_view rest = text;
    if (const auto plus = rest.find('+'); plus != std::string_view::npos) {
        std::vector<std::string> build;
        if (!split_identifiers(rest.substr(plus + 1), build)) return invalid();
        version.build = std::string(rest.substr(plus + 1));
        rest = rest.substr(0, plus);
    }
    if (const auto dash = rest.find('-'); dash != std::string_view::npos) {
        if (!split_identifiers(rest.substr(dash + 1), version.pre_release)) return invalid();
        for (const auto& identifier : version.pre_release) {
            if (is_ascii_digits(identifier) && identifier.size() > 1 && identifier.front() == '0') {
                return invalid();
            }
        }
        rest = rest.substr(0, dash);
    }
    std::uint64_t* const parts[] = {&version.major, &version.minor, &version.patch};
    for (std::size_t index = 0; index < 3; ++index) {
        const auto dot = rest.find('.');
        if ((index < 2) == (dot == std::string_view::npos)) return invalid();
        if (!read_number(rest.substr(0, dot), *parts[index])) return invalid();
        rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
    }
    return version;
}

std::weak_ordering compare_precedence(const SemanticVersion& a, const SemanticVersion& b) {
    if (auto order = a.major <=> b.major; order != 0) return order;
    if (auto order = a.minor <=> b.minor; order != 0) return order;
    if (auto order = a.patch <=> b.patch; order != 0) return order;
    if (a.pre_release.empty() || b.pre_release.empty()) {
        return a.pre_release.empty() <=> b.pre_release.empty();
    }
    const std::size_t shared = std::min(a.pre_release.size(), b.pre_release.size());
    for (std::size_t index = 0; index < shared; ++index) {
        if (auto order = compare_identifiers(a.pre_release[index], b.pre_release[index]);
            order != 0) {
            return order;
        }
    }
    return a.pre_release.size() <=> b.pre_release.size();
}

}  // namespace vantorel
