// The text helpers: trimming, comparing without case, percent-decoding and quoting a prefix.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/base/text.hpp"

namespace {

using namespace std::string_literals;

// Only the six ASCII white-space characters are removed, and only at the ends. Text made wholly of
// them becomes empty.
TEST(Text, TrimRemovesEveryAsciiWhiteSpaceAtBothEnds) {
    const struct {
        std::string_view in, out;
    } cases[] = {
        {"", ""},
        {" \t\r\n\f\v", ""},
        {"value", "value"},
        {" \tgzip\r\n", "gzip"},                 // a header line as curl hands it over
        {"\n  dpkg: error\n\n", "dpkg: error"},  // installer output
        {"\f1.5\v", "1.5"},                      // an environment value
        {"a b\tc", "a b\tc"},                    // white space inside stays
    };
    for (const auto& c : cases) EXPECT_EQ(platform::trim(c.in), c.out) << '"' << c.in << '"';
}

// Texts of different lengths never match. '[' (0x5B) and '{' (0x7B) differ by the same 0x20 bit as
// an ASCII letter's two cases, so folding by that bit alone would wrongly equate them.
// starts_with_icase and ends_with_icase are false when the pattern is longer than the text.
TEST(Text, ComparesAsciiLettersWithoutCase) {
    EXPECT_TRUE(platform::iequals("Content-Length", "content-length"));
    EXPECT_FALSE(platform::iequals("content-length", "content-lengt"));
    EXPECT_FALSE(platform::iequals("\xc3\x84", "\xc3\xa4"));  // only ASCII letters fold
    EXPECT_FALSE(platform::iequals("[", "{"));                // nor what lies between the letters
    EXPECT_TRUE(platform::starts_with_icase("<!DOCTYPE html>", "<!doctype html"));
    EXPECT_FALSE(platform::starts_with_icase("<!doc", "<!doctype"));
    EXPECT_TRUE(platform::ends_with_icase("Tesmor.AppImage", ".appimage"));
    EXPECT_FALSE(platform::ends_with_icase("deb", ".deb"));
    EXPECT_TRUE(platform::ends_with_icase("Adwaita-Dark", "-dark"));
    EXPECT_EQ(platform::ascii_lower("HTTPS+X1"), "https+x1");
}

// A '%' followed by two hex digits of either case decodes to one byte, even a NUL. Any other '%'
// is copied as it is: in "%%41" the first one stays and "%41" becomes 'A', while "%4g" is kept
// whole.
TEST(Text, PercentDecodesValidEscapesAndKeepsTheRest) {
    const struct {
        std::string_view in;
        std::string out;
    } cases[] = {
        {"", ""},
        {"plain/path", "plain/path"},
        {"a%20b%2Fc", "a b/c"},
        {"%e2%82%AC", "\xe2\x82\xac"},
        {"%00", "\0"s},
        {"%zz%4", "%zz%4"},
        {"%", "%"},
        {"%%41", "%A"},
        {"%4g%41", "%4gA"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::percent_decoded(c.in), c.out) << '"' << c.in << '"';
}

// A value of exactly kQuotedPrefixBytes comes back unchanged. One byte more cuts it to
// kQuotedPrefixBytes bytes and adds U+2026, and the 60 MiB value gets the same cut.
TEST(Text, QuotedPrefixKeepsShortValuesAndCutsLongOnesOnACharacter) {
    const std::string limit(platform::kQuotedPrefixBytes, 'a');
    EXPECT_EQ(platform::quoted_prefix(""), "");
    EXPECT_EQ(platform::quoted_prefix(limit), limit);
    EXPECT_EQ(platform::quoted_prefix(limit + "b"), limit + "\u2026");
    EXPECT_EQ(platform::quoted_prefix(std::string(60 << 20, 'r')),
              std::string(platform::kQuotedPrefixBytes, 'r') + "\u2026");
    // "é" is two bytes: one that would straddle the cut is left out whole.
    const std::string accents = std::string(platform::kQuotedPrefixBytes - 1, 'a') + "\u00e9\u00e9";
    // The first é takes bytes kQuotedPrefixBytes - 1 and kQuotedPrefixBytes (counting from zero),
    // so keeping it would pass the limit. It is dropped whole, leaving only the a's before the
    // ellipsis.
    EXPECT_EQ(platform::quoted_prefix(accents), std::string(platform::kQuotedPrefixBytes - 1, 'a') + "\u2026");
}

// The decoded text goes after what out already holds, here the leading "/".
TEST(Text, AppendPercentDecodedKeepsWhatIsThere) {
    std::string out = "/";
    platform::append_percent_decoded("a%2Fb", out);
    EXPECT_EQ(out, "/a/b");
}

}  // namespace
