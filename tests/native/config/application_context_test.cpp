// The compiled-in configuration.
#include <gtest/gtest.h>

#include <glib.h>

#include "config/application_context.hpp"
#include "platform/base/gobject.hpp"
#include "embedded_content.hpp"
#include "config/shell.hpp"
#include "tests/native/support/file_text.hpp"

namespace tesmor {
namespace {

using platform::detail::GCharPtr;
using test_support::read_text;

const platform::Context& context() {
    static const auto kBuilt = context_thread_main(embedded_content_record());
    if (!kBuilt.ok()) ADD_FAILURE() << "the context was not built: " << kBuilt.error().message();
    return kBuilt.value();  // throws, failing the test, when there is none
}

TEST(ApplicationContext, Identity) {
    const auto& c = context();
    EXPECT_EQ(c.config.product_name, "Tesmor");
    EXPECT_EQ(c.config.version, "0.15.10608");
    EXPECT_EQ(c.package_info.major, 0u);
    EXPECT_EQ(c.package_info.minor, 15u);
    EXPECT_EQ(c.package_info.patch, 10608u);
    EXPECT_EQ(c.package_info.description, "Tesmor");
    EXPECT_FALSE(c.config.csp);
    EXPECT_TRUE(c.config.with_global_bridge);
    EXPECT_EQ(c.config.content_folder, "../web-dist");
    EXPECT_EQ(c.config.bundle_icons,
              (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                        "icons/icon.icns", "icons/icon.ico"}));
    EXPECT_NE(c.config.identifier.find('.'), std::string::npos);
}

std::string unbase64(std::string text) {
    gsize len = 0;
    if (!text.empty()) g_base64_decode_inplace(text.data(), &len);
    text.resize(len);
    return text;
}

// The form of the `pubkey` setting: the standard base64, without line breaks, of a minisign
// public-key text. Its length follows the key: minisign names the id without leading zeros.
void expect_minisign_public_key(const std::string& b64) {
    const std::string text = unbase64(b64);
    const GCharPtr again(g_base64_encode(reinterpret_cast<const guchar*>(text.data()), text.size()));
    EXPECT_EQ(b64, again.get()) << "not the standard base64 of one text";
    ASSERT_TRUE(text.ends_with('\n'));
    const auto line_end = text.find('\n');
    ASSERT_EQ(line_end + 1 + 56 + 1, text.size()) << "two lines, the second of 56 characters";
    const std::string comment = text.substr(0, line_end);
    const std::string key_line = text.substr(line_end + 1, 56);
    const std::string key = unbase64(key_line);
    ASSERT_EQ(key.size(), 42u);
    EXPECT_EQ(key.substr(0, 2), "Ed");
    // The comment names the key's id, printed as a number: little-endian bytes, no leading zeros.
    std::uint64_t id = 0;
    for (int i = 9; i >= 2; --i) id = id << 8 | static_cast<unsigned char>(key[static_cast<std::size_t>(i)]);
    const GCharPtr hex(g_strdup_printf("%" G_GINT64_MODIFIER "X", static_cast<guint64>(id)));
    EXPECT_EQ(comment, std::string("untrusted comment: minisign public key ") + hex.get());
}

TEST(ApplicationContext, UpdaterSettings) {
    const auto& u = context().config.plugins.at("updater");
    ASSERT_EQ(u.size(), 3u);
    EXPECT_EQ(u.begin().key(), "endpoints");
    // The one endpoint: the live manifest on the game server the build was configured with, which
    // is also the address the update check asks.
    const std::string endpoint = std::string(build_config::server_origin) + "/updates/live/latest.json";
    EXPECT_TRUE(endpoint.starts_with("https://")) << endpoint;
    EXPECT_EQ(u.at("endpoints"), platform::Json::array({endpoint}));
    EXPECT_EQ(updater_endpoint(), endpoint);
    EXPECT_EQ(u.at("windows"), (platform::Json{{"installMode", "passive"}}));
    ASSERT_TRUE(u.at("pubkey").is_string());
    expect_minisign_public_key(u.at("pubkey").get<std::string>());
}

// The check above holds for keys of every id length, not only for the one this build carries.
TEST(ApplicationContext, PublicKeyFormHoldsForShortKeyIds) {
    for (const char* name : {"short-id-1.pub", "short-id-2.pub"}) {
        SCOPED_TRACE(name);
        const std::string text =
            read_text(std::string(TESMOR_SOURCE_DIR) + "/tests/native/platform/updater/fixtures/" + name);
        ASSERT_FALSE(text.empty());
        const GCharPtr b64(g_base64_encode(reinterpret_cast<const guchar*>(text.data()), text.size()));
        expect_minisign_public_key(b64.get());
    }
}

TEST(ApplicationContext, WindowIconHasTransparentCorners) {
    const auto& icon = context().default_window_icon;
    ASSERT_EQ(icon.width, 32u);
    ASSERT_EQ(icon.height, 32u);
    ASSERT_EQ(icon.rgba.size(), 4096u);
    for (const auto& [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}}) {
        EXPECT_EQ(icon.rgba[(y * 32 + x) * 4 + 3], 0) << x << "," << y;
    }
    bool drawn = false;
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
    EXPECT_EQ(c.grant.allowed.size(), 112u);
    EXPECT_EQ(c.manifests.size(), 13u);
}

}  // namespace
}  // namespace tesmor
