#pragma once
// Semantic versions ("1.2.3", "1.2.3-beta.2+build.7") and their order of precedence, which
// decides whether the update feed offers something newer than the running program.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace vantorel {

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre_release;  // the dot-separated identifiers after "-"
    std::string build;                     // after "+"; plays no part in the order
};

// Pure: reads MAJOR.MINOR.PATCH with an optional pre-release and build part. Numbers have no
// leading zeros (except "0" itself) and fit 64 bits; identifiers are ASCII letters, digits and
// "-", none empty. The error "{text} is not a semantic version" otherwise.
Result<SemanticVersion> parse_semantic_version(std::string_view text);

// Pure: the order of precedence. Major, minor and patch compare as numbers; a version with a
// pre-release comes before the same version without one; pre-release identifiers compare one
// by one, numeric ones as numbers and before alphanumeric ones, others in ASCII order, and a
// shorter list that is a prefix of a longer one comes first. The build part is ignored, so two
// versions that differ only in it are equivalent.
std::weak_ordering compare_precedence(const SemanticVersion& a, const SemanticVersion& b);

}  // namespace vantorel
