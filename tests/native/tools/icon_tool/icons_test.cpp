// icon_tool.cpp: the packaging PNGs, the ICNS and ICO containers, the window icon and the desktop entry.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "default_window_icon.hpp"
#include "platform/base/gobject.hpp"
#include "tests/native/support/updater_test_support.hpp"

using updater_test::CommandResult;
using updater_test::read_bytes;
using updater_test::read_text;
using updater_test::run;
using updater_test::TempDir;
using Bytes = std::vector<std::uint8_t>;

namespace {

using Pixbuf = platform::detail::GRef<GdkPixbuf>;

// Feeds the bytes to a PNG-only loader and returns the loader's pixbuf with an added reference, so
// the image outlives the loader. Loader errors are ignored. Bytes that do not decode leave no
// pixbuf, which callers check with ASSERT_TRUE.
Pixbuf load_png(const Bytes& data) {
    auto loader = platform::detail::GRef<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new_with_type("png", nullptr));
    gdk_pixbuf_loader_write(loader.get(), data.data(), data.size(), nullptr);
    gdk_pixbuf_loader_close(loader.get(), nullptr);
    return Pixbuf::retain(gdk_pixbuf_loader_get_pixbuf(loader.get()));
}

// Reads four bytes big-endian, the byte order of ICNS lengths. Using at() makes a read past the
// end throw rather than go out of bounds.
std::uint32_t be32(const Bytes& b, std::size_t at) {
    return std::uint32_t(b.at(at)) << 24 | std::uint32_t(b.at(at + 1)) << 16 | std::uint32_t(b.at(at + 2)) << 8 |
           b.at(at + 3);
}
// Little-endian readers for ICO fields. le32 joins two 16-bit halves, low half first.
std::uint32_t le16(const Bytes& b, std::size_t at) { return b.at(at) | std::uint32_t(b.at(at + 1)) << 8; }
std::uint32_t le32(const Bytes& b, std::size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }

// Returns the address of pixel (x, y) in a 32-pixel-wide RGBA raster with four bytes per pixel.
// For example, (16, 16) starts at byte (16 * 32 + 16) * 4 = 2112.
const std::uint8_t* pixel(const Bytes& rgba, int x, int y) {
    return &rgba.at(static_cast<std::size_t>((y * 32 + x) * 4));
}

// A 300 x 200 opaque picture of one colour: the tool must centre it on a transparent square.
class IconTool : public ::testing::Test {
protected:
    // Each test gets a fresh temporary folder, a new input picture and a new tool run. The tool
    // writes packaging icons to icons/ and generated source to src/, and a non-zero exit stops the
    // test and shows the tool's stderr.
    void SetUp() override {
        auto p = Pixbuf::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 300, 200));
        // gdk_pixbuf_fill takes 0xRRGGBBAA, so every pixel is red C8, green 28, blue 0A and fully
        // opaque. These are the values the tests check at each centre.
        gdk_pixbuf_fill(p.get(), 0xC8280AFF);
        input = dir.file("input.png");
        ASSERT_TRUE(gdk_pixbuf_save(p.get(), input.c_str(), "png", nullptr, nullptr));
        const CommandResult r =
            run({ICON_TOOL_PATH, "--input", input, "--out", dir.file("icons"), "--source-out", dir.file("src")});
        ASSERT_EQ(r.exit_status, 0) << r.err;
    }
    TempDir dir;
    std::string input;
};

TEST_F(IconTool, WritesThePackagingPngsInTheirSizes) {
    struct Case {
        std::string file;
        int size;
    };
    for (const Case& c : std::vector<Case>{{"32x32.png", 32}, {"128x128.png", 128}, {"128x128@2x.png", 256}}) {
        SCOPED_TRACE(c.file);
        Pixbuf p = load_png(read_bytes(dir.file("icons/" + c.file)));
        ASSERT_TRUE(p);
        EXPECT_EQ(gdk_pixbuf_get_width(p.get()), c.size);
        EXPECT_EQ(gdk_pixbuf_get_height(p.get()), c.size);
        ASSERT_TRUE(gdk_pixbuf_get_has_alpha(p.get()));
        const guchar* px = gdk_pixbuf_get_pixels(p.get());
        const int stride = gdk_pixbuf_get_rowstride(p.get());
        // Rows can be padded, so the centre pixel is located through the row stride rather than
        // width * 4.
        const guchar* centre = px + (c.size / 2) * stride + (c.size / 2) * 4;
        EXPECT_EQ(centre[0], 0xC8);
        EXPECT_EQ(centre[1], 0x28);
        EXPECT_EQ(centre[2], 0x0A);
        EXPECT_EQ(centre[3], 0xFF);
        // This is the alpha of the middle pixel in row 0. Fitting the 3:2 picture into a square
        // leaves transparent bands above and below it.
        EXPECT_EQ(px[(c.size / 2) * 4 + 3], 0) << "the top edge is padding";
    }
}

// An ICNS file is the tag "icns" and its big-endian total length, followed by chunks. Each chunk
// holds a 4-byte type, a length that includes its own 8-byte header, and a PNG.
TEST_F(IconTool, WritesAnIcnsContainerOfPngImages) {
    const Bytes icns = read_bytes(dir.file("icons/icon.icns"));
    ASSERT_GE(icns.size(), 8u);
    EXPECT_EQ(std::string(icns.begin(), icns.begin() + 4), "icns");
    EXPECT_EQ(be32(icns, 4), icns.size());
    std::vector<std::pair<std::string, int>> found;
    for (std::size_t at = 8; at < icns.size();) {
        const std::string type(icns.begin() + static_cast<long>(at), icns.begin() + static_cast<long>(at) + 4);
        const std::uint32_t len = be32(icns, at + 4);
        // A length under 8 would not move past the chunk header, so the loop would stick or treat
        // header bytes as image data.
        ASSERT_GE(len, 8u);
        ASSERT_LE(at + len, icns.size());
        Pixbuf p =
            load_png(Bytes(icns.begin() + static_cast<long>(at) + 8, icns.begin() + static_cast<long>(at + len)));
        ASSERT_TRUE(p) << type;
        EXPECT_EQ(gdk_pixbuf_get_width(p.get()), gdk_pixbuf_get_height(p.get()));
        found.emplace_back(type, gdk_pixbuf_get_width(p.get()));
        at += len;
    }
    // The four chunk types must appear in this order, with sizes rising from 32 to 512.
    EXPECT_EQ(found,
              (std::vector<std::pair<std::string, int>>{{"icp5", 32}, {"ic07", 128}, {"ic08", 256}, {"ic09", 512}}));
}

// An ICO header is reserved 0, type 1 and an image count. One 16-byte directory entry per image
// follows, holding width, height, planes, bits per pixel, data size and data offset.
TEST_F(IconTool, WritesAnIcoContainerOfPngImages) {
    const Bytes ico = read_bytes(dir.file("icons/icon.ico"));
    ASSERT_GE(ico.size(), 6u);
    EXPECT_EQ(le16(ico, 0), 0u);
    EXPECT_EQ(le16(ico, 2), 1u);
    const std::uint32_t count = le16(ico, 4);
    ASSERT_EQ(count, 4u);
    std::vector<int> sizes;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t e = 6 + 16 * i;
        // A width byte of 0 stands for 256, since one byte cannot hold that value.
        const int w = ico.at(e) == 0 ? 256 : ico.at(e);
        EXPECT_EQ(ico.at(e + 1), ico.at(e));
        EXPECT_EQ(le16(ico, e + 4), 1u);
        EXPECT_EQ(le16(ico, e + 6), 32u);
        const std::uint32_t len = le32(ico, e + 8), off = le32(ico, e + 12);
        // Widening to size_t before adding means a large offset plus length cannot wrap around in
        // 32 bits and slip past the check.
        ASSERT_LE(std::size_t(off) + len, ico.size());
        Pixbuf p = load_png(Bytes(ico.begin() + off, ico.begin() + off + len));
        ASSERT_TRUE(p);
        EXPECT_EQ(gdk_pixbuf_get_width(p.get()), w);
        sizes.push_back(w);
    }
    EXPECT_EQ(sizes, (std::vector<int>{16, 32, 48, 256}));
}

TEST_F(IconTool, EmitsTheWindowIconAsRoundCorneredRgba) {
    const std::string header = read_text(dir.file("src/default_window_icon.hpp"));
    EXPECT_NE(header.find("platform::Icon tesmor_default_window_icon();"), std::string::npos);
    const std::string source = read_text(dir.file("src/default_window_icon.cpp"));
    const auto open = source.find("kPixels[4096] = {");
    ASSERT_NE(open, std::string::npos);
    // Skips the 17 characters of the opening text through the brace and stops at the closing "};".
    // This leaves only the comma-separated numbers to parse.
    const std::string body = source.substr(open + 17, source.find("};", open) - open - 17);
    Bytes rgba;
    const std::regex number("[0-9]+");
    for (auto it = std::sregex_iterator(body.begin(), body.end(), number); it != std::sregex_iterator(); ++it)
        rgba.push_back(static_cast<std::uint8_t>(std::stoi(it->str())));
    // 32 * 32 pixels at four bytes each.
    ASSERT_EQ(rgba.size(), 4096u);
    // All four corners must be transparent, which is how the rounding shows.
    for (auto [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {31, 0}, {0, 31}, {31, 31}})
        EXPECT_EQ(pixel(rgba, x, y)[3], 0);
    EXPECT_EQ(pixel(rgba, 16, 0)[3], 0) << "padding above the wide picture";
    const std::uint8_t* centre = pixel(rgba, 16, 16);
    EXPECT_EQ(std::vector<int>(centre, centre + 4), (std::vector<int>{0xC8, 0x28, 0x0A, 0xFF}));
}

TEST(WindowIcon, TheBuiltIconIs32By32WithTransparentCorners) {
    const platform::Icon icon = tesmor::tesmor_default_window_icon();
    EXPECT_EQ(icon.width, 32u);
    EXPECT_EQ(icon.height, 32u);
    ASSERT_EQ(icon.rgba.size(), 4096u);
    for (auto [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {31, 0}, {0, 31}, {31, 31}})
        EXPECT_EQ(pixel(icon.rgba, x, y)[3], 0);
    int opaque = 0;
    // Counts pixels whose alpha is above zero. More than half of the 1024 pixels must be visible.
    for (std::size_t i = 3; i < icon.rgba.size(); i += 4) opaque += icon.rgba[i] > 0;
    EXPECT_GT(opaque, 32 * 32 / 2) << "the icon shows something";
}

// Parses each line as name=value, splitting at the first '=' so values may contain more of them.
// Lines without '=', such as the group header, are skipped, and a repeated name keeps its last
// value.
TEST(DesktopEntry, NamesTheProgramAndItsIconAndValidates) {
    const std::string path = std::string(TESMOR_SOURCE_DIR) + "/packaging/tesmor.desktop";
    std::istringstream in(read_text(path));
    std::map<std::string, std::string> keys;
    std::string line;
    while (std::getline(in, line))
        if (const auto eq = line.find('='); eq != std::string::npos) keys[line.substr(0, eq)] = line.substr(eq + 1);
    EXPECT_EQ(keys["Type"], "Application");
    EXPECT_EQ(keys["Name"], "TESMOR");
    EXPECT_EQ(keys["Exec"], "/usr/games/tesmor");  // where the package installs it
    EXPECT_EQ(keys["Icon"], "tesmor");
    // desktop-file-validate exits 0 only when the entry passes. Its output is printed when it
    // fails.
    const CommandResult r = run({"desktop-file-validate", path});
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
}

}  // namespace
