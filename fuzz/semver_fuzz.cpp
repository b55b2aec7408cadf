// Semantic versions: up to three versions, one per line. Each accepted text is already in the
// canonical form, survives printing and parsing again, and precedence over the accepted ones is
// a strict weak order that ignores build metadata and agrees with a plain reading of the rule.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "fuzz_check.hpp"
#include "platform/plugins/updater/semver.hpp"

namespace {

using platform::updater::compare_precedence;
using platform::updater::parse_semver;
using platform::updater::SemVer;

bool same(const SemVer& a, const SemVer& b) {
    return a.major == b.major && a.minor == b.minor && a.patch == b.patch && a.pre_release == b.pre_release &&
           a.build == b.build;
}

std::strong_ordering reversed(std::strong_ordering o) { return 0 <=> o; }

// A second reading of the pre-release rule, with numeric identifiers as integers; only for
// identifiers short enough to be one.
std::optional<std::strong_ordering> reference_pre_release(const SemVer& a, const SemVer& b) {
    const auto numeric = [](const std::string& id) -> std::optional<std::uint64_t> {
        if (id.empty() || id.size() > 19 || id.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
        return std::stoull(id);
    };
    const auto is_digits = [](const std::string& id) { return id.find_first_not_of("0123456789") == std::string::npos; };
    if (a.pre_release.empty() != b.pre_release.empty())
        return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    for (std::size_t i = 0; i < a.pre_release.size() && i < b.pre_release.size(); ++i) {
        const auto& x = a.pre_release[i];
        const auto& y = b.pre_release[i];
        if (is_digits(x) && is_digits(y)) {
            const auto nx = numeric(x), ny = numeric(y);
            if (!nx || !ny) return std::nullopt;
            if (*nx != *ny) return *nx <=> *ny;
        } else if (is_digits(x) != is_digits(y)) {
            return is_digits(x) ? std::strong_ordering::less : std::strong_ordering::greater;
        } else if (x != y) {
            return x < y ? std::strong_ordering::less : std::strong_ordering::greater;
        }
    }
    return a.pre_release.size() <=> b.pre_release.size();
}

std::optional<std::strong_ordering> reference_precedence(const SemVer& a, const SemVer& b) {
    if (a.major != b.major) return a.major <=> b.major;
    if (a.minor != b.minor) return a.minor <=> b.minor;
    if (a.patch != b.patch) return a.patch <=> b.patch;
    return reference_pre_release(a, b);
}

std::optional<SemVer> checked_parse(std::string_view text) {
    auto parsed = parse_semver(text);
    if (!parsed) {
        FUZZ_CHECK(!parsed.error().empty());
        return std::nullopt;
    }
    const SemVer& v = *parsed;
    // The grammar admits one spelling per version, so printing gives back the input.
    FUZZ_CHECK(v.to_string() == text);
    auto again = parse_semver(v.to_string());
    FUZZ_CHECK(again.ok() && same(*again, v));
    FUZZ_CHECK(compare_precedence(v, v) == std::strong_ordering::equal);
    SemVer no_build = v;
    no_build.build.clear();
    FUZZ_CHECK(compare_precedence(v, no_build) == std::strong_ordering::equal);
    if (!v.pre_release.empty()) {
        SemVer release = no_build;
        release.pre_release.clear();
        FUZZ_CHECK(compare_precedence(v, release) == std::strong_ordering::less);
    }
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<SemVer> versions;
    for (int i = 0; i < 3; ++i) {
        const std::size_t nl = input.find('\n');
        if (auto v = checked_parse(input.substr(0, nl))) versions.push_back(std::move(*v));
        if (nl == std::string_view::npos) break;
        input.remove_prefix(nl + 1);
    }
    for (const auto& a : versions)
        for (const auto& b : versions) {
            const auto ab = compare_precedence(a, b);
            if (const auto expected = reference_precedence(a, b)) FUZZ_CHECK(ab == *expected);
            FUZZ_CHECK(compare_precedence(b, a) == reversed(ab));
            FUZZ_CHECK((ab == 0) == (a.major == b.major && a.minor == b.minor && a.patch == b.patch &&
                                     a.pre_release == b.pre_release));
            for (const auto& c : versions) {
                if (ab <= 0 && compare_precedence(b, c) <= 0) FUZZ_CHECK(compare_precedence(a, c) <= 0);
            }
        }
    return 0;
}
