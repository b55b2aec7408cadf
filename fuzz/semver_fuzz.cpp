// Semantic versions: up to three versions, one per line. A text is accepted exactly when the
// published SemVer expression accepts it; each accepted text is already in the canonical form,
// survives printing and parsing again, and the order over the accepted ones is a total order
// (equal only for equal texts) that agrees with a plain reading of the rule, build labels
// ranking after the pre-release.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.hpp"
#include "fuzz/semver_grammar.hpp"
#include "platform/updater/semver.hpp"

namespace {

using platform::updater::compare_precedence;
using platform::updater::parse_semver;
using platform::updater::SemVer;

bool same(const SemVer& a, const SemVer& b) {
    return a.major == b.major && a.minor == b.minor && a.patch == b.patch && a.pre_release == b.pre_release &&
           a.build == b.build;
}

std::strong_ordering reversed(std::strong_ordering o) { return 0 <=> o; }

// A second reading of the label rule, with numeric identifiers as integers (equal values told
// apart by their text); only for identifiers short enough to be one.
std::optional<std::strong_ordering> reference_labels(const std::vector<std::string>& a,
                                                     const std::vector<std::string>& b) {
    const auto numeric = [](const std::string& id) -> std::optional<std::uint64_t> {
        if (id.empty() || id.size() > 19 || id.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        return std::stoull(id);
    };
    const auto is_digits = [](const std::string& id) {
        return id.find_first_not_of("0123456789") == std::string::npos;
    };
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const auto& x = a[i];
        const auto& y = b[i];
        if (is_digits(x) && is_digits(y)) {
            const auto nx = numeric(x), ny = numeric(y);
            if (!nx || !ny) return std::nullopt;
            if (*nx != *ny) return *nx <=> *ny;
            if (x != y) return x < y ? std::strong_ordering::less : std::strong_ordering::greater;
        } else if (is_digits(x) != is_digits(y)) {
            return is_digits(x) ? std::strong_ordering::less : std::strong_ordering::greater;
        } else if (x != y) {
            return x < y ? std::strong_ordering::less : std::strong_ordering::greater;
        }
    }
    return a.size() <=> b.size();
}

std::optional<std::strong_ordering> reference_precedence(const SemVer& a, const SemVer& b) {
    if (a.major != b.major) return a.major <=> b.major;
    if (a.minor != b.minor) return a.minor <=> b.minor;
    if (a.patch != b.patch) return a.patch <=> b.patch;
    if (a.pre_release.empty() != b.pre_release.empty())
        return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    const auto pre = reference_labels(a.pre_release, b.pre_release);
    if (!pre || *pre != 0) return pre;
    if (a.build.empty() != b.build.empty())
        return a.build.empty() ? std::strong_ordering::less : std::strong_ordering::greater;
    return reference_labels(a.build, b.build);
}

std::optional<SemVer> checked_parse(std::string_view text) {
    auto parsed = parse_semver(text);
    if (const auto grammar = fuzz::semver_grammar_accepts(text)) FUZZ_CHECK(parsed.ok() == *grammar);
    if (!parsed) {
        FUZZ_CHECK(!parsed.error().message().empty());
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
    FUZZ_CHECK(compare_precedence(v, no_build) ==
               (v.build.empty() ? std::strong_ordering::equal : std::strong_ordering::greater));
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
            FUZZ_CHECK((ab == 0) == same(a, b));
            for (const auto& c : versions) {
                if (ab <= 0 && compare_precedence(b, c) <= 0) FUZZ_CHECK(compare_precedence(a, c) <= 0);
            }
        }
    return 0;
}
