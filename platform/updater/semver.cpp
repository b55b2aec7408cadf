// Semantic versions (SemVer 2.0.0): strict parsing and precedence.
#include "platform/updater/semver.hpp"

#include <algorithm>

#include "platform/base/text.hpp"

namespace platform::updater {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ident_char(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'; }
bool all_digits(std::string_view s) { return std::all_of(s.begin(), s.end(), is_digit); }

// Parses one core number, and each error names the part, as in "minor version has a leading zero".
// A single "0" is allowed. The overflow test runs before each step: value * 10 + digit fits only
// while value ≤ (UINT64_MAX − digit) / 10. So 18446744073709551615 parses and 18446744073709551616
// fails.
Result<std::uint64_t> parse_number(std::string_view part, std::string_view what) {
    if (part.empty()) return make_error(std::string(what) + " version is empty");
    if (!all_digits(part)) return make_error(std::string(what) + " version is not a number");
    if (part.size() > 1 && part[0] == '0') return make_error(std::string(what) + " version has a leading zero");
    std::uint64_t value = 0;
    for (char c : part) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10) return make_error(std::string(what) + " version is too large");
        value = value * 10 + digit;
    }
    return value;
}

// Splits on every dot and checks each identifier. An empty text, or a leading, trailing or doubled
// dot, yields an empty identifier and fails. Only pre-release identifiers reject leading zeros,
// and only when all digits: pre-release "01" fails, while "rc01" and build "001" pass.
Result<std::vector<std::string>> parse_identifiers(std::string_view text, bool pre_release) {
    std::vector<std::string> out;
    const std::string_view what = pre_release ? "pre-release" : "build metadata";
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        const std::string_view id =
            text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (id.empty()) return make_error(std::string(what) + " has an empty identifier");
        if (!std::all_of(id.begin(), id.end(), is_ident_char))
            return make_error(std::string(what) + " identifier \"" + platform::quoted_prefix(id) +
                              "\" has a character other than [0-9A-Za-z-]");
        if (pre_release && id.size() > 1 && id[0] == '0' && all_digits(id))
            return make_error("numeric pre-release identifier \"" + platform::quoted_prefix(id) +
                              "\" has a leading zero");
        out.emplace_back(id);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return out;
}

// Compared as numbers of any length, so nothing overflows. Build labels may carry leading zeros:
// equal values are then told apart by their text, so that only equal labels compare equal.
std::strong_ordering compare_numeric(std::string_view a, std::string_view b) {
    const auto significant = [](std::string_view s) {
        const std::size_t first = s.find_first_not_of('0');
        return first == std::string_view::npos ? std::string_view{} : s.substr(first);
    };
    const std::string_view sa = significant(a), sb = significant(b);
    // With leading zeros stripped, the longer digit string is the larger number. Strings of equal
    // length compare digit by digit, so "10" > "9".
    if (sa.size() != sb.size()) return sa.size() <=> sb.size();
    if (const int c = sa.compare(sb); c != 0) return c <=> 0;
    // This is reached only for the same value in different text. "007" against "7" compares '0'
    // with '7', so "007" ranks lower and neither equals the other.
    return a.compare(b) <=> 0;
}

std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
    // A numeric identifier ranks below an alphanumeric one, so "2" < "alpha". Two alphanumeric
    // identifiers compare by byte, so "Beta" < "alpha".
    const bool na = all_digits(a), nb = all_digits(b);
    if (na && nb) return compare_numeric(a, b);
    if (na) return std::strong_ordering::less;
    if (nb) return std::strong_ordering::greater;
    return a.compare(b) <=> 0;
}

// Label by label; a list that is a prefix of the other ranks lower.
std::strong_ordering compare_labels(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
        if (auto c = compare_identifier(a[i], b[i]); c != 0) return c;
    return a.size() <=> b.size();
}

}  // namespace

// Rebuilds the text from the parsed parts. Parsing keeps every identifier as written and admits no
// leading zeros in the core, so this gives back the parsed text.
std::string SemVer::to_string() const {
    std::string s = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    for (std::size_t i = 0; i < pre_release.size(); ++i) s += (i == 0 ? "-" : ".") + pre_release[i];
    for (std::size_t i = 0; i < build.size(); ++i) s += (i == 0 ? "+" : ".") + build[i];
    return s;
}

Result<SemVer> parse_semver(std::string_view text) {
    const auto fail = [&](const std::string& why) {
        return make_error("invalid semantic version \"" + platform::quoted_prefix(text) + "\": " + why);
    };
    // The build is cut at the first '+', then the pre-release at the first '-' before it. So
    // "1.0.0-rc-1+b-2" has pre-release "rc-1" and build "b-2".
    std::string_view core = text, pre, build;
    bool has_pre = false, has_build = false;
    if (const auto plus = core.find('+'); plus != std::string_view::npos) {
        build = core.substr(plus + 1);
        core = core.substr(0, plus);
        has_build = true;
    }
    if (const auto dash = core.find('-'); dash != std::string_view::npos) {
        pre = core.substr(dash + 1);
        core = core.substr(0, dash);
        has_pre = true;
    }
    SemVer v;
    std::uint64_t* fields[] = {&v.major, &v.minor, &v.patch};
    const char* names[] = {"major", "minor", "patch"};
    std::size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        const std::size_t dot = core.find('.', start);
        if ((i < 2) == (dot == std::string_view::npos)) return fail("expected three numbers separated by dots");
        auto n = parse_number(core.substr(start, i < 2 ? dot - start : std::string_view::npos), names[i]);
        // Part errors are prefixed with the quoted input, so the message names the whole version
        // as well as the part.
        if (!n) return fail(n.error().message());
        *fields[i] = *n;
        start = dot + 1;
    }
    // has_pre separates "1.0.0-", an empty pre-release that is rejected, from "1.0.0", which has
    // none.
    if (has_pre) {
        auto ids = parse_identifiers(pre, true);
        if (!ids) return fail(ids.error().message());
        v.pre_release = std::move(*ids);
    }
    if (has_build) {
        auto ids = parse_identifiers(build, false);
        if (!ids) return fail(ids.error().message());
        v.build = std::move(*ids);
    }
    return v;
}

std::strong_ordering compare_precedence(const SemVer& a, const SemVer& b) {
    if (auto c = a.major <=> b.major; c != 0) return c;
    if (auto c = a.minor <=> b.minor; c != 0) return c;
    if (auto c = a.patch <=> b.patch; c != 0) return c;
    // A release ranks above its pre-releases.
    if (a.pre_release.empty() != b.pre_release.empty())
        return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    // This is reached only when both or neither have pre-release identifiers: "1.0.0-alpha" <
    // "1.0.0-alpha.1" < "1.0.0-beta".
    if (auto c = compare_labels(a.pre_release, b.pre_release); c != 0) return c;
    // A build of a version ranks above the version without build labels.
    if (a.build.empty() != b.build.empty())
        return a.build.empty() ? std::strong_ordering::less : std::strong_ordering::greater;
    // Here both have build labels or neither does, and neither compares equal.
    return compare_labels(a.build, b.build);
}

}  // namespace platform::updater
