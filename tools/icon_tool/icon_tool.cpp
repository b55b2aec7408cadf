// Build tool: makes the packaging icons and the compiled-in default window icon from one PNG.
//
//   tesmor_icon_tool --input icon.png --out DIR --source-out DIR
//
// Writes into --out: 32x32.png, 128x128.png, 128x128@2x.png (256 px), icon.icns, icon.ico;
// into --source-out: default_window_icon.hpp/.cpp defining tesmor::tesmor_default_window_icon()
// (32 x 32 RGBA, rows from the top, corners masked round so that they are fully transparent).
// When the input file does not exist yet a generated placeholder is used, so the build works
// before the artwork is there.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/gobject.hpp"

namespace {

using Pixbuf = platform::detail::GRef<GdkPixbuf>;
using platform::detail::GCharPtr;
using platform::detail::GErrorPtr;
using Bytes = std::vector<std::uint8_t>;

// Each failure ends the tool with exit status 1 and a message prefixed with the tool's name.
[[noreturn]] void die(const std::string& message) {
    std::fprintf(stderr, "tesmor_icon_tool: %s\n", message.c_str());
    std::exit(1);
}

// A disc with a soft ring on transparent ground, 512 px.
Pixbuf placeholder() {
    const int size = 512;
    // The pixbuf is 8-bit RGB with alpha, so each pixel is 4 bytes; rows are addressed through the
    // rowstride because a row can be longer than width * 4.
    auto p = Pixbuf::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, size, size));
    guchar* px = gdk_pixbuf_get_pixels(p.get());
    const int stride = gdk_pixbuf_get_rowstride(p.get());
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double dx = x + 0.5 - size / 2.0, dy = y + 0.5 - size / 2.0;
            // r is the distance from the centre as a fraction of the half-width, so 0 at the
            // centre and 1 at the middle of each edge.
            const double r = std::sqrt(dx * dx + dy * dy) / (size / 2.0);
            guchar* o = px + y * stride + x * 4;
            // Pixels whose r lies within 0.06 of 0.62 form the ring and get a higher red value.
            const double ring = std::abs(r - 0.62) < 0.06 ? 1.0 : 0.0;
            o[0] = static_cast<guchar>(40 + 180 * ring);
            o[1] = static_cast<guchar>(60 + 120 * (1 - r));
            o[2] = static_cast<guchar>(120 + 100 * (1 - r));
            // Alpha is opaque up to r = 0.96, then fades linearly to 0 at r = 1; for example r =
            // 0.98 gives 255 * 0.02 / 0.04, which is about 127.
            o[3] = r <= 0.96 ? 255 : r <= 1.0 ? static_cast<guchar>(255 * (1.0 - r) / 0.04) : 0;
        }
    }
    return p;
}

// Centres a non-square picture on a transparent square and makes sure it has alpha.
Pixbuf squared(GdkPixbuf* src) {
    // The alpha copy is made even for square input, so every later step can assume 4 bytes per
    // pixel.
    auto with_alpha = Pixbuf::adopt(gdk_pixbuf_add_alpha(src, FALSE, 0, 0, 0));
    const int w = gdk_pixbuf_get_width(with_alpha.get()), h = gdk_pixbuf_get_height(with_alpha.get());
    if (w == h) return with_alpha;
    const int side = std::max(w, h);
    auto sq = Pixbuf::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, side, side));
    gdk_pixbuf_fill(sq.get(), 0);
    // The picture is centred on the longer side: a 300 x 200 input lands at (0, 50) on a 300 x 300
    // transparent square.
    gdk_pixbuf_copy_area(with_alpha.get(), 0, 0, w, h, sq.get(), (side - w) / 2, (side - h) / 2);
    return sq;
}

Pixbuf scaled(GdkPixbuf* src, int size) {
    return Pixbuf::adopt(gdk_pixbuf_scale_simple(src, size, size, GDK_INTERP_HYPER));
}

Bytes png_bytes(GdkPixbuf* p) {
    GCharPtr buf;
    gsize len = 0;
    GErrorPtr err;
    // The GLib buffer is copied into a vector so that callers get plain bytes.
    if (!gdk_pixbuf_save_to_buffer(p, buf.out(), &len, "png", err.out(), nullptr))
        die(std::string("PNG encoding failed: ") + err->message);
    const auto* data = reinterpret_cast<const std::uint8_t*>(buf.get());
    return Bytes(data, data + len);
}

void write_file(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    // Checking the stream after writing catches both a failed open and a failed write.
    if (!out) die("cannot write " + path);
}
void write_file(const std::string& path, const Bytes& data) { write_file(path, std::string(data.begin(), data.end())); }

void put_be32(Bytes& b, std::uint32_t v) {
    // Big-endian, as icns lengths are stored.
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}
void put_le16(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put_le32(Bytes& b, std::uint32_t v) {
    for (int s = 0; s <= 24; s += 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}

// Apple icon container: "icns", total length, then (type, length incl. 8, PNG data) entries.
Bytes icns(GdkPixbuf* square) {
    // Each entry pairs an icns type code with the pixel size rendered for it; every image is
    // scaled from the same square master.
    const std::pair<const char*, int> types[] = {{"icp5", 32}, {"ic07", 128}, {"ic08", 256}, {"ic09", 512}};
    Bytes body;
    for (const auto& [type, size] : types) {
        const Bytes png = png_bytes(scaled(square, size).get());
        body.insert(body.end(), type, type + 4);
        // Each entry's length counts its own 8-byte type-and-length header plus the PNG.
        put_be32(body, static_cast<std::uint32_t>(png.size() + 8));
        body.insert(body.end(), png.begin(), png.end());
    }
    Bytes out = {'i', 'c', 'n', 's'};
    // The total length likewise includes the 8-byte file header.
    put_be32(out, static_cast<std::uint32_t>(body.size() + 8));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Windows icon container with PNG-compressed images (a width byte of 0 means 256).
Bytes ico(GdkPixbuf* square) {
    const int sizes[] = {16, 32, 48, 256};
    std::vector<Bytes> images;
    for (int s : sizes) images.push_back(png_bytes(scaled(square, s).get()));
    Bytes out;
    // The ICO header is a reserved 0, type 1 for an icon, and the image count, all little-endian.
    put_le16(out, 0);
    put_le16(out, 1);
    put_le16(out, static_cast<std::uint16_t>(images.size()));
    // The image data starts after the 6-byte header and one 16-byte directory entry per image, so
    // with four images the first PNG begins at offset 70.
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        out.push_back(static_cast<std::uint8_t>(sizes[i] >= 256 ? 0 : sizes[i]));
        out.push_back(static_cast<std::uint8_t>(sizes[i] >= 256 ? 0 : sizes[i]));
        out.push_back(0);   // palette size
        out.push_back(0);   // reserved
        put_le16(out, 1);   // colour planes
        put_le16(out, 32);  // bits per pixel
        put_le32(out, static_cast<std::uint32_t>(images[i].size()));
        put_le32(out, offset);
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    for (const auto& img : images) out.insert(out.end(), img.begin(), img.end());
    return out;
}

// 32 x 32 straight-alpha RGBA with a rounded-corner mask (radius 6 px, 4 x 4 samples per pixel).
Bytes window_icon_pixels(GdkPixbuf* square) {
    const int n = 32;
    Pixbuf small = scaled(square, n);
    const guchar* px = gdk_pixbuf_get_pixels(small.get());
    const int stride = gdk_pixbuf_get_rowstride(small.get());
    const double radius = 6.0;
    Bytes out;
    out.reserve(n * n * 4);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            int inside = 0;
            for (int sy = 0; sy < 4; ++sy) {
                for (int sx = 0; sx < 4; ++sx) {
                    const double fx = x + (sx + 0.5) / 4, fy = y + (sy + 0.5) / 4;
                    // Clamping each sample into the inner square [6, 26] finds the nearest point
                    // of that square; a sample lies inside the rounded rectangle if it is within
                    // the radius of that point.
                    const double cx = std::clamp(fx, radius, n - radius), cy = std::clamp(fy, radius, n - radius);
                    // Pixel (16,16) has all 16 samples inside and keeps its alpha; pixel (0,0) has
                    // samples about 7.2 px or more from (6,6), so none count and it becomes fully
                    // transparent.
                    if ((fx - cx) * (fx - cx) + (fy - cy) * (fy - cy) <= radius * radius) ++inside;
                }
            }
            // The scaled picture keeps the alpha channel added by squared, so each pixel is 4
            // bytes.
            const guchar* p = px + y * stride + x * 4;
            out.push_back(p[0]);
            out.push_back(p[1]);
            out.push_back(p[2]);
            // The coverage scales the existing alpha: 8 of 16 samples inside halve it.
            out.push_back(static_cast<std::uint8_t>(p[3] * inside / 16));
        }
    }
    return out;
}

std::string window_icon_header() {
    return "#pragma once\n"
           "// Generated by tesmor_icon_tool from the application icon.\n"
           "#include \"platform/app/icon.hpp\"\n\n"
           "namespace tesmor {\n\n"
           "// 32 x 32 pixels, 8-bit RGBA, rows from the top, 4,096 bytes; the corners are transparent.\n"
           "platform::Icon tesmor_default_window_icon();\n\n"
           "}  // namespace tesmor\n";
}

std::string window_icon_source(const Bytes& rgba) {
    std::ostringstream s;
    s << "// Generated by tesmor_icon_tool from the application icon.\n"
         "#include \"default_window_icon.hpp\"\n\n"
         "namespace tesmor {\n\nnamespace {\nconst unsigned char kPixels["
      << rgba.size() << "] = {";
    // The bytes are written as decimal values, 16 per line; the array length comes from
    // rgba.size(), which is 4,096 for 32 x 32 RGBA.
    for (std::size_t i = 0; i < rgba.size(); ++i)
        s << (i % 16 == 0 ? "\n    " : " ") << static_cast<int>(rgba[i]) << ",";
    s << "\n};\n}  // namespace\n\n"
         "platform::Icon tesmor_default_window_icon() {\n"
         "    return platform::Icon{32, 32, std::vector<std::uint8_t>(kPixels, kPixels + sizeof kPixels)};\n"
         "}\n\n}  // namespace tesmor\n";
    return s.str();
}

}  // namespace

int main(int argc, char** argv) {
    std::string input, out, source_out;
    // Options are read in name-value pairs; a name left without a value is caught by the argc
    // parity check below.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--input")
            input = argv[i + 1];
        else if (name == "--out")
            out = argv[i + 1];
        else if (name == "--source-out")
            source_out = argv[i + 1];
        else
            die("unknown option " + name);
    }
    if (argc % 2 != 1 || out.empty() || source_out.empty())
        die("usage: tesmor_icon_tool [--input icon.png] --out DIR --source-out DIR");

    Pixbuf source;
    // A missing --input, or an input file that does not exist yet, falls back to the placeholder;
    // a file that exists but cannot be decoded is an error.
    if (!input.empty() && g_file_test(input.c_str(), G_FILE_TEST_EXISTS)) {
        GErrorPtr err;
        source = Pixbuf::adopt(gdk_pixbuf_new_from_file(input.c_str(), err.out()));
        if (!source) die("cannot read " + input + ": " + err->message);
    } else {
        if (!input.empty())
            std::fprintf(stderr, "tesmor_icon_tool: %s does not exist yet; using a placeholder\n", input.c_str());
        source = placeholder();
    }
    Pixbuf square = squared(source.get());
    // Scale from a large master once, so every size comes from the same picture.
    if (gdk_pixbuf_get_width(square.get()) < 512) square = scaled(square.get(), 512);

    // The output folders are created if needed; write_file reports the error if that fails.
    g_mkdir_with_parents(out.c_str(), 0755);
    g_mkdir_with_parents(source_out.c_str(), 0755);
    write_file(out + "/32x32.png", png_bytes(scaled(square.get(), 32).get()));
    write_file(out + "/128x128.png", png_bytes(scaled(square.get(), 128).get()));
    write_file(out + "/128x128@2x.png", png_bytes(scaled(square.get(), 256).get()));
    write_file(out + "/icon.icns", icns(square.get()));
    write_file(out + "/icon.ico", ico(square.get()));
    write_file(source_out + "/default_window_icon.hpp", window_icon_header());
    write_file(source_out + "/default_window_icon.cpp", window_icon_source(window_icon_pixels(square.get())));
    return 0;
}
