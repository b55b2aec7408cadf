// semver.cpp: versions parsed by the grammar and ordered by precedence.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/updater/semver.hpp"

using platform::updater::compare_precedence;
using platform::updater::parse_semver;
using platform::updater::SemVer;

namespace {

// Each valid text is parsed and checked field by field. Pre-release and build identifiers come
// back as the dot-separated parts in order, so "1.0.0-alpha.beta.1" yields {"alpha", "beta", "1"}.
TEST(SemVer, ParsesValidVersionsIntoTheirParts) {
    struct Case {
        std::string text;
        std::uint64_t major, minor, patch;
        std::vector<std::string> pre, build;
    };
    // Identifiers may contain and even start with hyphens. In "1.2.3----RC-SNAPSHOT..." only the
    // first hyphen after the patch opens the pre-release, so its first identifier is
    // "---RC-SNAPSHOT". Numbers reach UINT64_MAX, and leading zeros stand in build metadata and in
    // alphanumeric identifiers such as "0A".
    const std::vector<Case> cases = {
        {"0.0.0", 0, 0, 0, {}, {}},
        {"0.15.10608", 0, 15, 10608, {}, {}},
        {"10.20.30", 10, 20, 30, {}, {}},
        {"1.1.2-prerelease+meta", 1, 1, 2, {"prerelease"}, {"meta"}},
        {"1.0.0-alpha.beta.1", 1, 0, 0, {"alpha", "beta", "1"}, {}},
        {"1.0.0-0A.is.legal", 1, 0, 0, {"0A", "is", "legal"}, {}},
        {"1.0.0-alpha-a.b-c-somethinglong+build.1-aef.1-its-okay",
         1,
         0,
         0,
         {"alpha-a", "b-c-somethinglong"},
         {"build", "1-aef", "1-its-okay"}},
        {"1.0.0+0.build.1-rc.10000aaa-kk-0.1", 1, 0, 0, {}, {"0", "build", "1-rc", "10000aaa-kk-0", "1"}},
        {"1.2.3----RC-SNAPSHOT.12.9.1--.12+788", 1, 2, 3, {"---RC-SNAPSHOT", "12", "9", "1--", "12"}, {"788"}},
        {"1.0.0+001", 1, 0, 0, {}, {"001"}},  // leading zeros are allowed in build metadata
        {"18446744073709551615.0.0", UINT64_MAX, 0, 0, {}, {}},
        {"9.0.0-AZaz09-.Zz+azAZ90-.zZ", 9, 0, 0, {"AZaz09-", "Zz"}, {"azAZ90-", "zZ"}},  // the ends of each range
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto v = parse_semver(c.text);
        // ASSERT rather than EXPECT is used because the dereferences below need a value. A failed
        // parse ends the whole test and reports the parser's message.
        ASSERT_TRUE(v.ok()) << v.error().message();
        EXPECT_EQ(v->major, c.major);
        EXPECT_EQ(v->minor, c.minor);
        EXPECT_EQ(v->patch, c.patch);
        EXPECT_EQ(v->pre_release, c.pre);
        EXPECT_EQ(v->build, c.build);
        // to_string must give back the input byte for byte, so parsing keeps everything needed to
        // rebuild it, such as the "001" of "+001".
        EXPECT_EQ(v->to_string(), c.text);
    }
}

// Among them the characters just outside the ranges of a label and of a number.
TEST(SemVer, RejectsEverythingOutsideTheGrammar) {
    // "18446744073709551616.0.0" is one above UINT64_MAX and must fail rather than wrap. The
    // six-byte string carries an embedded NUL that a plain literal would drop. '@', '[', '`', '{',
    // '/' and ':' are the ASCII neighbours just outside A-Z, a-z and 0-9. A numeric pre-release
    // identifier with a leading zero, such as "01", is rejected.
    const std::vector<std::string> cases = {
        "",           "1",
        "1.2",        "1.2.3.4",
        "01.2.3",     "1.02.3",
        "1.2.03",     "v1.2.3",
        " 1.2.3",     "1.2.3 ",
        "1.2.3-",     "1.2.3+",
        "1.2.3-01",   "1.2.3-00.a",
        "1.2.3-a..b", "1.2.3-a.",
        "1.2.3-a_b",  "1.2.3+a..b",
        "-1.2.3",     "1.-2.3",
        "1.2.3-+",    "1.2.3+a+b",
        "a.b.c",      "1..3",
        "1.2.3-ä",    "18446744073709551616.0.0",
        "1.2.-3",     std::string("1.2.3\0", 6),
        "1.2.3\n",    "1.2.3-a@",
        "1.2.3-a[",   "1.2.3-a`",
        "1.2.3-a{",   "1.2.3-a/",
        "1.2.3-a:",   "1.2.3+a@",
        "1.2.3+a{",   "1.2.3/",
        "1.2.3:",     "1.2.:",
        "1.2./",
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(text);
        auto v = parse_semver(text);
        ASSERT_FALSE(v.ok());
        // Every rejection's message must contain the phrase "invalid semantic version" somewhere.
        EXPECT_NE(v.error().message().find("invalid semantic version"), std::string::npos) << v.error().message();
    }
}

// Every version is lower than every one after it.
void expect_ascending(const std::vector<std::string>& ordered) {
    // All ordered pairs are compared, including each version with itself. So i == j checks
    // equality, and each pair is checked in both directions.
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        for (std::size_t j = 0; j < ordered.size(); ++j) {
            SCOPED_TRACE(ordered[i] + " vs " + ordered[j]);
            auto a = parse_semver(ordered[i]);
            auto b = parse_semver(ordered[j]);
            ASSERT_TRUE(a.ok() && b.ok());
            // The expected result is the order of the indices. For example, i = 2 and j = 5
            // expects less, and i = j expects equal.
            EXPECT_EQ(compare_precedence(*a, *b), i <=> j);
            // The < and > operators must agree with compare_precedence for every pair.
            EXPECT_EQ(*a < *b, i < j);
            EXPECT_EQ(*a > *b, i > j);
        }
    }
}

TEST(SemVer, PrecedenceFollowsTheOrderOfTheStandard) {
    // Numeric identifiers compare as numbers even beyond 64 bits, so "99999999999999999999" sorts
    // below "100000000000000000000", and "2" sorts below "10". Numbers sort below alphanumeric
    // identifiers, and a shorter list sorts below a longer one with the same prefix. A release
    // sorts above all its pre-releases.
    const std::vector<std::string> ordered = {
        "0.9.99",
        "1.0.0-0",
        "1.0.0-2",
        "1.0.0-10",
        "1.0.0-99999999999999999999",
        "1.0.0-100000000000000000000",
        "1.0.0-alpha",
        "1.0.0-alpha.1",
        "1.0.0-alpha.beta",
        "1.0.0-beta",
        "1.0.0-beta.2",
        "1.0.0-beta.11",
        "1.0.0-rc.1",
        "1.0.0",
        "1.0.1",
        "1.1.0",
        "1.9.0",
        "1.10.0",
        "1.11.0",
        "2.0.0",
        "10.0.0",
    };
    expect_ascending(ordered);
}

// Build identifiers take part in the order only once version and pre-release tie. That is why
// "rc.1+1" still sorts below "rc.2", and "+2" < "+2.0" < "+2.1" < "+10".
TEST(SemVer, BuildLabelsOrderAfterThePreRelease) {
    // The labels follow the pre-release rule, and a version without build labels is the lowest
    // of its builds.
    const std::vector<std::string> ordered = {
        "0.15.10608-rc.1",
        "0.15.10608-rc.1+1",
        "0.15.10608-rc.2",
        "0.15.10608",
        "0.15.10608+001",
        "0.15.10608+1",
        "0.15.10608+2",
        "0.15.10608+2.0",
        "0.15.10608+2.1",
        "0.15.10608+10",
        "0.15.10608+99999999999999999999",
        "0.15.10608+a",
        "0.15.10608+a.1",
        "0.15.10608+b",
        "0.15.10609",
    };
    // Because every pair must match its index order, "+001" and "+1" must compare unequal, with
    // "+001" the lower.
    expect_ascending(ordered);
}

}  // namespace
