// manifest.cpp: RFC 3339 times, the manifest's keys, unreadable manifests, the platform entry chosen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/updater/manifest.hpp"

using namespace platform::updater;

namespace {

// The unknown "extra" key is ignored rather than refused, and with no top-level url or signature,
// top_level stays empty.
TEST(Manifest, ReadsTheListedKeys) {
    auto m = parse_manifest(R"({"version":"1.2.3","notes":"TESMOR v0.0993634","pub_date":"2024-05-01T12:00:00Z",
        "platforms":{"linux-x86_64":{"url":"https://x/a","signature":"s1"},"windows-x86_64":{"url":"u"}},
        "extra":[1,2,3]})");
    ASSERT_TRUE(m.ok()) << m.error().message();
    EXPECT_EQ(m->version_text, "1.2.3");
    EXPECT_EQ(m->notes, "TESMOR v0.0993634");
    EXPECT_EQ(m->pub_date, "2024-05-01T12:00:00Z");
    ASSERT_TRUE(m->platforms);
    ASSERT_EQ(m->platforms->size(), 1u);  // the entry without a signature is not usable
    EXPECT_EQ(m->platforms->front().first, "linux-x86_64");
    EXPECT_FALSE(m->top_level);

    // "name" is read in place of "version", a null "notes" counts as absent, and a url with a
    // signature at the top level fills top_level.
    auto named = parse_manifest(R"({"name":"2.0.0","url":"https://x/p","signature":"sig","notes":null})");
    ASSERT_TRUE(named.ok()) << named.error().message();
    EXPECT_EQ(named->version_text, "2.0.0");
    EXPECT_FALSE(named->notes);
    EXPECT_FALSE(named->pub_date);
    ASSERT_TRUE(named->top_level);
    EXPECT_EQ(named->top_level->url, "https://x/p");
}

TEST(Manifest, UnreadableManifestsFailWithTheReason) {
    // Each case pairs a body with a piece of the error message it must produce; matching a piece
    // lets the message also carry context such as the value it quotes.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "not valid JSON"},
        {"{", "not valid JSON"},
        {R"({"version":"1.2.3","url":"u","signature":"s")", "not valid JSON"},  // truncated
        {"\xff\xfe{}", "not valid JSON"},
        {"[1,2]", "not a JSON object"},
        {"\"1.2.3\"", "not a JSON object"},
        {"{}", "no `version`"},
        {R"({"version":123})", "`version` is not a string"},
        {R"({"version":"1.2"})", "`version` is invalid"},
        {R"({"version":"v1.2.3"})", "`version` is invalid"},
        {R"({"version":"1.2.3","notes":5})", "`notes` is not a string"},
        {R"({"version":"1.2.3","pub_date":"yesterday"})", "`pub_date` \"yesterday\" is not an RFC 3339"},
        {R"({"version":"1.2.3","pub_date":20240501})", "`pub_date` is not a string"},
        {R"({"version":"1.2.3","platforms":[]})", "`platforms` is not an object"},
        {R"({"version":"1.2.3","x":)" + std::string(200000, '[') + std::string(200000, ']') + "}",
         "the update manifest is nested deeper than 128 levels"},
        {R"({"version":"1.2.3","pub_date":")" + std::string(100000, '9') + "\"}", "\" is not an RFC 3339"},
    };
    for (const auto& [body, reason] : cases) {
        SCOPED_TRACE(body);
        auto m = parse_manifest(body);
        ASSERT_FALSE(m.ok());
        EXPECT_NE(m.error().message().find(reason), std::string::npos) << m.error().message();
        // The length bound matters most for the last two cases: neither the 200000 nested brackets
        // nor the 100000-digit date may be copied whole into the message, though the date case
        // still quotes part of the value.
        EXPECT_LT(m.error().message().size(), 200u);
    }
}

TEST(Manifest, PlatformSelectionTriesTheKindThenThePlainKey) {
    // With a kind, its own key is tried before the plain one; without a kind, only the plain key
    // is tried.
    EXPECT_EQ(platform_keys("linux", "x86_64", PackageKind::Rpm),
              (std::vector<std::string>{"linux-x86_64-rpm", "linux-x86_64"}));
    EXPECT_EQ(platform_keys("linux", "x86_64", std::nullopt), (std::vector<std::string>{"linux-x86_64"}));

    auto m = parse_manifest(R"({"version":"1.0.0","url":"https://top","signature":"top",
        "platforms":{"linux-x86_64":{"url":"https://plain","signature":"p"},
                     "linux-x86_64-deb":{"url":"https://deb","signature":"d"},
                     "linux-x86_64-rpm":{"url":"https://rpm-no-sig"}}})");
    ASSERT_TRUE(m.ok()) << m.error().message();
    struct Case {
        std::optional<PackageKind> kind;
        std::string url;
    };
    // Deb finds the -deb entry. Rpm falls back to the plain entry because the -rpm entry has no
    // signature and is dropped when parsed. No kind, and AppImage, which has no entry of its own,
    // also get the plain entry. The top-level url is chosen in none of these cases.
    for (const Case& c : std::vector<Case>{{PackageKind::Deb, "https://deb"},
                                           {PackageKind::Rpm, "https://plain"},
                                           {std::nullopt, "https://plain"},
                                           {PackageKind::AppImage, "https://plain"}}) {
        SCOPED_TRACE(c.kind ? package_kind_name(*c.kind) : "(none)");
        auto e = select_platform(*m, platform_keys("linux", "x86_64", c.kind));
        ASSERT_TRUE(e.ok()) << e.error().message();
        EXPECT_EQ(e->url, c.url);
    }

    auto other = parse_manifest(R"({"version":"1.0.0","platforms":{"darwin-aarch64":{"url":"u","signature":"s"}}})");
    ASSERT_TRUE(other.ok());
    // No key matches, so the error lists the keys it tried, in the order they were tried.
    auto none = select_platform(*other, platform_keys("linux", "x86_64", PackageKind::Deb));
    ASSERT_FALSE(none.ok());
    EXPECT_NE(none.error().message().find("linux-x86_64-deb, linux-x86_64"), std::string::npos)
        << none.error().message();

    auto bare = parse_manifest(R"({"version":"1.0.0"})");
    ASSERT_TRUE(bare.ok());
    // With neither platforms nor a top-level url and signature, there is nothing to select.
    EXPECT_FALSE(select_platform(*bare, {"linux-x86_64"}).ok());
}

}  // namespace

namespace {

// Checks that the parser never accepts a cut-off document, even one cut just after a complete
// inner value. Every prefix, from empty up to one character short, must fail, while the full text
// parses.
TEST(Manifest, EveryTruncationOfAManifestIsUnreadable) {
    const std::string full =
        R"({"version":"1.2.3-rc.1","notes":"TESMOR v0.0993634","pub_date":"2024-05-01T12:00:00+02:00",)"
        R"("platforms":{"linux-x86_64":{"url":"https://x/a.AppImage","signature":"c2ln"}}})";
    ASSERT_TRUE(parse_manifest(full).ok());
    for (std::size_t len = 0; len < full.size(); ++len) {
        SCOPED_TRACE(full.substr(0, len));
        EXPECT_FALSE(parse_manifest(full.substr(0, len)).ok());
    }
}

}  // namespace
