#pragma once
// Semantic versions (SemVer 2.0.0): strict parsing and precedence.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.hpp"

namespace platform::updater {

struct SemVer {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::vector<std::string> pre_release;  // dot-separated identifiers after '-'
    std::vector<std::string> build;        // dot-separated identifiers after '+'

    std::string to_string() const;
};

// Accepts exactly the SemVer 2.0.0 grammar: no leading 'v', no leading zeros in numbers or
// numeric pre-release identifiers, no empty identifiers, no surrounding white space.
Result<SemVer> parse_semver(std::string_view text);

// Order: major, minor, patch, then the pre-release identifiers (a version without them is
// greater), then the build labels (a version without them is lower, so "1.0.0+2" is an update
// over "1.0.0"). Within both lists numeric identifiers compare as numbers and rank below
// alphanumeric ones, others in ASCII order, and a shorter list that is a prefix ranks lower.
// Two versions compare equal only when their texts are the same.
std::strong_ordering compare_precedence(const SemVer& a, const SemVer& b);

inline bool operator<(const SemVer& a, const SemVer& b) { return compare_precedence(a, b) < 0; }
inline bool operator>(const SemVer& a, const SemVer& b) { return compare_precedence(a, b) > 0; }

}  // namespace platform::updater
