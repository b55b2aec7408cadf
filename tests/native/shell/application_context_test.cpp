// The compiled-in configuration.
#include <gtest/gtest.h>

#include <glib.h>

#include "config/application_context.hpp"
#include "embedded_content.hpp"
#include "src/desktop/update_check.hpp"
#include "src/lib/server_origin.hpp"

namespace tesmor {
namespace {

// The context is built on the first call from the embedded content record and shared by every test
// here. A function-local static makes that construction happen once, even across threads.
const platform::Context& context() {
    static const auto c = context_thread_main(embedded_content_record());
    return c;
}

TEST(ApplicationContext, Identity) {
    const auto& c = context();
    EXPECT_EQ(c.config.product_name, "Tesmor");
    EXPECT_EQ(c.config.version, "0.15.10608");
    // The parsed package version must agree with config.version: "0.15.10608" gives 0, 15 and
    // 10608.
    EXPECT_EQ(c.package_info.major, 0u);
    EXPECT_EQ(c.package_info.minor, 15u);
    EXPECT_EQ(c.package_info.patch, 10608u);
    EXPECT_EQ(c.package_info.description, "Tesmor");
    EXPECT_FALSE(c.config.csp);
    EXPECT_TRUE(c.config.with_global_bridge);
    EXPECT_EQ(c.config.content_folder, "../web-dist");
    EXPECT_EQ(c.config.bundle_icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                               "icons/128x128@2x.png", "icons/icon.icns",
                                                               "icons/icon.ico"}));
    // Only the form of the identifier is checked: it must contain at least one dot.
    EXPECT_NE(c.config.identifier.find('.'), std::string::npos);
}

TEST(ApplicationContext, UpdaterSettings) {
    const auto& u = context().config.plugins.at("updater");
    ASSERT_EQ(u.size(), 3u);
    // The first key in iteration order must be "endpoints".
    EXPECT_EQ(u.begin().key(), "endpoints");
    EXPECT_EQ(u.at("endpoints"), platform::Json::array({updater_endpoint()}));
    EXPECT_TRUE(updater_endpoint().ends_with("/updates/live/latest.json"));
    EXPECT_EQ(u.at("windows"), (platform::Json{{"installMode", "passive"}}));

    // The key is base64 of a minisign public-key text: two lines of 56 characters.
    const std::string b64 = u.at("pubkey").get<std::string>();
    // 152 base64 characters decode to 114 bytes: two 56-character lines, each ending in a newline.
    EXPECT_EQ(b64.size(), 152u);
    gsize len = 0;
    // g_base64_decode allocates its result and stores the byte count in len. The bytes are copied
    // into text before being freed.
    guchar* raw = g_base64_decode(b64.c_str(), &len);
    const std::string text(reinterpret_cast<char*>(raw), len);
    g_free(raw);
    // Two lines: the comment naming the key, and the key itself.
    ASSERT_TRUE(text.starts_with("untrusted comment: "));
    const auto line_end = text.find('\n');
    ASSERT_NE(line_end, std::string::npos);
    ASSERT_EQ(text.back(), '\n');
    // The key line runs from just after the first newline to just before the last one. With
    // line_end 56 and size 114, that is 114 − 56 − 2 = 56 characters starting at offset 57.
    const std::string key_line = text.substr(line_end + 1, text.size() - line_end - 2);
    EXPECT_EQ(key_line.size(), 56u);
    guchar* key = g_base64_decode(key_line.c_str(), &len);
    // The 56 base64 characters of the key line decode to 42 bytes.
    EXPECT_EQ(len, 42u);
    EXPECT_EQ(key[0], 'E');
    EXPECT_EQ(key[1], 'd');
    g_free(key);
}

TEST(ApplicationContext, WindowIconHasTransparentCorners) {
    const auto& icon = context().default_window_icon;
    ASSERT_EQ(icon.width, 32u);
    ASSERT_EQ(icon.height, 32u);
    // 32 × 32 pixels × 4 RGBA bytes = 4096.
    ASSERT_EQ(icon.rgba.size(), 4096u);
    for (const auto& [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}}) {
        // Pixel (x, y) starts at byte (y*32 + x)*4, and its alpha is at offset 3. For (31, 31)
        // that is byte 4095.
        EXPECT_EQ(icon.rgba[(y * 32 + x) * 4 + 3], 0) << x << "," << y;
    }
    bool drawn = false;
    // Starting at 3 and stepping by 4 visits only alpha bytes. At least one pixel must be fully
    // opaque, so the icon is not blank.
    for (std::size_t i = 3; i < icon.rgba.size(); i += 4) drawn = drawn || icon.rgba[i] == 255;
    EXPECT_TRUE(drawn);
}

TEST(ApplicationContext, PageScriptsAndContent) {
    const auto& c = context();
    ASSERT_EQ(c.page_scripts.size(), 4u);
    for (const auto& s : c.page_scripts) EXPECT_FALSE(s.empty());
    ASSERT_TRUE(c.assets);
    EXPECT_TRUE(c.assets->get("/index.html").has_value());
    EXPECT_TRUE(c.assets->get("/tesmor.html").has_value());
    // The exact counts of granted entries and manifests are pinned, so adding or removing any of
    // them fails this test.
    EXPECT_EQ(c.grant.allowed.size(), 112u);
    EXPECT_EQ(c.manifests.size(), 13u);
}

}  // namespace
}  // namespace tesmor
