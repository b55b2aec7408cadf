// serve.cpp: how each address is answered from the content table, and the content type given.
#include "platform/content/serve.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/native/support/alloc_counter.hpp"
#include "embedded_content.hpp"
#include "tests/native/support/fixture_content.hpp"
#include "platform/content/embedded_content.hpp"

namespace {

using content_test::Bytes;
using content_test::bytes_of;
using content_test::FixtureContent;
using namespace std::string_literals;

constexpr std::string_view kOrigin = "tesmor://localhost";

// File kinds the content folder may not hold yet, laid out as the product lays them out.
FixtureContent& fixture() {
    static FixtureContent content({
        {"/index.html", bytes_of("<!DOCTYPE html>\n<html><body>fixture root</body></html>\n")},
        {"/bot/wasm/pkg/tesmor_bot_wasm_bg.wasm", bytes_of("\0asm\x01\0\0\0"s)},
        {"/bot/tesmor-bot-wasm-worker.js", bytes_of("self.onmessage = () => {};\n")},
        {"/bot/wasm/src/engine", bytes_of("pub fn best_move() {}\n")},
        {"/bot/wasm/pkg/tesmor_bot_wasm.d.ts", bytes_of("export function init(): void;\n")},
        {"/images/splash/tesmor-online-text.svg", bytes_of("<svg xmlns=\"http://www.w3.org/2000/svg\"/>")},
        {"/images/bear/bear.png", bytes_of("\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s)},
        {"/avatars/avatar-1.jpg", bytes_of("\xFF\xD8\xFF\xE0\0\x10JFIF"s)},
        {"/presets/board-config.json", bytes_of("{\"rows\": 8}\n")},
        {"/presets/bad-words.txt", bytes_of("word\n")},
        {"/fonts/fonts.css", bytes_of("@font-face { font-family: Arcade; }\n")},
        {"/fonts/ArcadeFont.woff2", bytes_of("wOF2\0\x01\0\0\0\0\0\0"s)},
        {"/fonts/ArcadeFont.ttf", bytes_of("\0\x01\0\0\0\x0c\0\x80\0\x03\0\x40"s)},
        {"/sfx/move.wav", bytes_of("RIFF\x24\0\0\0WAVEfmt "s)},
        {"/sfx/placeholder.wav", {}},
        {"/download/tesmor-linux.zip", bytes_of("PK\x03\x04\x14\0\0\0"s)},
        {"/editors/piece-editor-plan.md", bytes_of("# Piece editor plan\n")},
        {"/editors/zad.html", bytes_of("<html><body>zad</body></html>")},
        {"/editors/index.html", bytes_of("<!doctype html><title>editors</title>")},
        // A page and a folder of the same name: the page comes first.
        {"/help.html", bytes_of("<!doctype html><title>help page</title>")},
        {"/help/index.html", bytes_of("<!doctype html><title>help folder</title>")},
        {"/.vscode/settings.json", bytes_of("{}\n")},
        {"/tools/.gitkeep", {}},
        {"/notes/100%.txt", bytes_of("a literal percent sign")},
        {"/notes/50%zz.txt", bytes_of("a broken escape")},
        {"/notes/caf\xC3\xA9.txt", bytes_of("decoded UTF-8")},
        {"/notes/\xEF\xBF\xBD.txt", bytes_of("one replacement character")},
        {"/notes/\xEF\xBF\xBD\xEF\xBF\xBD.txt", bytes_of("two replacement characters")},
    });
    return content;
}

// Without a root page nothing can stand in for a missing file.
FixtureContent& no_root() {
    static FixtureContent content({{"/tesmor.html", bytes_of("<!DOCTYPE html><title>game</title>")}});
    return content;
}

const platform::EmbeddedContent& real() {
    static const platform::EmbeddedContent content(tesmor::embedded_content_record());
    return content;
}

enum class From { Real, Fixture, NoRoot };

struct Row {
    From from;
    std::string address;
    std::string key;  // the entry that answers; empty on 500
    int status;
    std::string type;
    std::string body;  // on 500 only: the text of the answer
};

const platform::ContentProvider& provider(From from) {
    switch (from) {
        case From::Real:
            return real();
        case From::Fixture:
            return fixture().provider();
        case From::NoRoot:
            return no_root().provider();
    }
    return real();
}

std::string printable(std::string_view s) {
    std::string out;
    for (const char c : s.substr(0, 80)) {
        if (static_cast<unsigned char>(c) < 0x20) {
            out += "\\x" + std::to_string(static_cast<unsigned char>(c));
        } else {
            out.push_back(c);
        }
    }
    return s.size() > 80 ? out + "…(" + std::to_string(s.size()) + " bytes)" : out;
}

std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

TEST(ServeRequest, AnswersEveryAddressByTheServingRules) {
    const std::string js = "text/javascript", html = "text/html";
    const std::string bridge = "/tesmor_modules/api-bridge.js";
    const std::vector<Row> rows{
        // The root, with and without its slash, and an empty address.
        {From::Real, "tesmor://localhost/", "/index.html", 200, html, ""},
        {From::Real, "tesmor://localhost", "/index.html", 200, html, ""},
        {From::Real, "", "/index.html", 200, html, ""},
        {From::Real, "tesmor://localhost/index.html", "/index.html", 200, html, ""},
        // The game page: by name, without ".html", with a trailing "/", as a bare path.
        {From::Real, "tesmor://localhost/tesmor.html", "/tesmor.html", 200, html, ""},
        {From::Real, "tesmor://localhost/tesmor", "/tesmor.html", 200, html, ""},
        {From::Real, "tesmor://localhost/tesmor.html/", "/tesmor.html", 200, html, ""},
        {From::Real, "/tesmor.html", "/tesmor.html", 200, html, ""},
        {From::Real, "tesmor.html", "/tesmor.html", 200, html, ""},
        {From::Real, "TESMOR://LOCALHOST/tesmor.html", "/tesmor.html", 200, html, ""},
        // Query strings and fragments are cut off.
        {From::Real, "tesmor://localhost" + bridge + "?v=__APP_VERSION__", bridge, 200, js, ""},
        {From::Real, "tesmor://localhost" + bridge + "#top", bridge, 200, js, ""},
        {From::Real, "tesmor://localhost" + bridge + "?a=1#b?c", bridge, 200, js, ""},
        {From::Real, "tesmor://localhost/tesmor?x=/y/", "/tesmor.html", 200, html, ""},
        {From::Real, "tesmor://localhost/cap-init.js", "/cap-init.js", 200, js, ""},
        // Percent-encoding is decoded before the lookup.
        {From::Real, "tesmor://localhost/tesmor_modules/api%2Dbridge.js", bridge, 200, js, ""},
        {From::Real, "tesmor://localhost/%74esmor%2ehtml", "/tesmor.html", 200, html, ""},
        {From::Fixture, "tesmor://localhost/notes/caf%C3%A9.txt", "/notes/caf\xC3\xA9.txt", 200, "text/plain", ""},
        // Bytes that are not UTF-8 become U+FFFD, one for each maximal broken sequence.
        {From::Fixture, "tesmor://localhost/notes/%FF.txt", "/notes/\xEF\xBF\xBD.txt", 200, "text/plain", ""},
        {From::Fixture, "tesmor://localhost/notes/%E2%82.txt", "/notes/\xEF\xBF\xBD.txt", 200, "text/plain", ""},
        {From::Fixture, "tesmor://localhost/notes/%F0%80.txt", "/notes/\xEF\xBF\xBD\xEF\xBF\xBD.txt", 200, "text/plain",
         ""},
        {From::Fixture, "tesmor://localhost/notes/\xC3.txt", "/notes/\xEF\xBF\xBD.txt", 200, "text/plain", ""},
        // Broken escapes stay as they are.
        {From::Fixture, "tesmor://localhost/notes/100%.txt", "/notes/100%.txt", 200, "text/plain", ""},
        {From::Fixture, "tesmor://localhost/notes/50%zz.txt", "/notes/50%zz.txt", 200, "text/plain", ""},
        {From::Real, "tesmor://localhost/%", "/index.html", 200, html, ""},
        {From::Real, "tesmor://localhost/tesmor.html%2", "/index.html", 200, html, ""},
        // Keys compare byte for byte: other letter case is a missing file.
        {From::Real, "tesmor://localhost/Tesmor.html", "/index.html", 200, html, ""},
        {From::Real, "tesmor://localhost/TESMOR.HTML", "/index.html", 200, html, ""},
        // Folders answer with their index page; a missing one with the root page.
        {From::Fixture, "tesmor://localhost/editors", "/editors/index.html", 200, html, ""},
        {From::Fixture, "tesmor://localhost/editors/", "/editors/index.html", 200, html, ""},
        {From::Fixture, "tesmor://localhost/editors/zad", "/editors/zad.html", 200, html, ""},
        {From::Real, "tesmor://localhost/tesmor_modules/", "/index.html", 200, html, ""},
        {From::Fixture, "tesmor://localhost/help", "/help.html", 200, html, ""},
        {From::Fixture, "tesmor://localhost/help/", "/help.html", 200, html, ""},
        {From::Fixture, "tesmor://localhost/help/index", "/help/index.html", 200, html, ""},
        // Only one trailing "/" goes: with two, the path keeps one and names no file.
        {From::Real, "tesmor://localhost/tesmor.html//", "/index.html", 200, html, ""},
        {From::Fixture, "tesmor://localhost/help//", "/index.html", 200, html, ""},
        // Every kind of file: by name for SVG, by signature, then by extension.
        {From::Fixture, "tesmor://localhost/bot/wasm/pkg/tesmor_bot_wasm_bg.wasm",
         "/bot/wasm/pkg/tesmor_bot_wasm_bg.wasm", 200, "application/wasm", ""},
        {From::Fixture, "tesmor://localhost/bot/tesmor-bot-wasm-worker.js", "/bot/tesmor-bot-wasm-worker.js", 200, js,
         ""},
        {From::Fixture, "tesmor://localhost/images/splash/tesmor-online-text.svg",
         "/images/splash/tesmor-online-text.svg", 200, "image/svg+xml", ""},
        {From::Fixture, "tesmor://localhost/images/bear/bear.png", "/images/bear/bear.png", 200, "image/png", ""},
        {From::Fixture, "tesmor://localhost/avatars/avatar-1.jpg", "/avatars/avatar-1.jpg", 200, "image/jpeg", ""},
        {From::Fixture, "tesmor://localhost/presets/board-config.json", "/presets/board-config.json", 200,
         "application/json", ""},
        {From::Fixture, "tesmor://localhost/presets/bad-words.txt", "/presets/bad-words.txt", 200, "text/plain", ""},
        {From::Fixture, "tesmor://localhost/fonts/fonts.css", "/fonts/fonts.css", 200, "text/css", ""},
        {From::Fixture, "tesmor://localhost/fonts/ArcadeFont.woff2", "/fonts/ArcadeFont.woff2", 200,
         "application/font-woff", ""},
        {From::Fixture, "tesmor://localhost/fonts/ArcadeFont.ttf", "/fonts/ArcadeFont.ttf", 200,
         "application/font-sfnt", ""},
        {From::Fixture, "tesmor://localhost/sfx/move.wav", "/sfx/move.wav", 200, "audio/x-wav", ""},
        {From::Fixture, "tesmor://localhost/download/tesmor-linux.zip", "/download/tesmor-linux.zip", 200,
         "application/zip", ""},
        {From::Fixture, "tesmor://localhost/editors/piece-editor-plan.md", "/editors/piece-editor-plan.md", 200, html,
         ""},
        {From::Fixture, "tesmor://localhost/bot/wasm/pkg/tesmor_bot_wasm.d.ts", "/bot/wasm/pkg/tesmor_bot_wasm.d.ts",
         200, html, ""},
        {From::Fixture, "tesmor://localhost/bot/wasm/src/engine", "/bot/wasm/src/engine", 200, html, ""},
        {From::Fixture, "tesmor://localhost/tools/.gitkeep", "/tools/.gitkeep", 200, html, ""},
        {From::Fixture, "tesmor://localhost/.vscode/settings.json", "/.vscode/settings.json", 200, "application/json",
         ""},
        // An empty placeholder is an empty body, typed by its extension.
        {From::Fixture, "tesmor://localhost/sfx/placeholder.wav", "/sfx/placeholder.wav", 200, html, ""},
        // A missing file gets the root page, typed as the rules type it.
        {From::Real, "tesmor://localhost/tesmor_modules/missing.js", "/index.html", 200, html, ""},
        {From::Fixture, "tesmor://localhost/images/missing.svg", "/index.html", 200, "image/svg+xml", ""},
        // Hostile addresses: nothing escapes the table, nothing breaks.
        {From::Real, "tesmor://localhost/../../etc/passwd", "/index.html", 200, html, ""},
        {From::Real, "tesmor://localhost/%2e%2e/%2E%2E/etc/passwd", "/index.html", 200, html, ""},
        {From::Real, "tesmor://localhost/tesmor.html%00.js", "/index.html", 200, html, ""},
        {From::Real, "tesmor://localhost/tesmor.html\0.js"s, "/index.html", 200, html, ""},
        {From::Real, "tesmor://localhost/" + std::string(300000, 'a'), "/index.html", 200, html, ""},
        {From::Real, "tesmor://localhost/" + repeat("%41", 100000), "/index.html", 200, html, ""},
        {From::Real, "tesmor://localhost/" + repeat("%C3", 100000), "/index.html", 200, html, ""},
        {From::Real, "tesmor://localhost/" + repeat("../", 50000) + "tesmor.html", "/index.html", 200, html, ""},
        // With no root page, a miss is an error naming the path.
        {From::NoRoot, "tesmor://localhost/missing.js", "", 500, "text/plain", "asset not found: missing.js"},
        {From::NoRoot, "tesmor://localhost/", "", 500, "text/plain", "asset not found: index.html"},
        {From::NoRoot, "tesmor://localhost/tesmor", "/tesmor.html", 200, html, ""},
    };

    for (const auto& row : rows) {
        SCOPED_TRACE(printable(row.address));
        const auto& content = provider(row.from);
        const platform::ServedAsset served = platform::serve_request(content, row.address, kOrigin);
        EXPECT_EQ(served.status, row.status);
        EXPECT_EQ(served.key, row.key);
        EXPECT_EQ(served.content_type, row.type);
        if (row.status == 200) {
            const auto expected = content.get(row.key);
            ASSERT_TRUE(expected.has_value());
            EXPECT_TRUE(served.body == *expected) << "the body is not the bytes of " << row.key;
        } else {
            EXPECT_EQ(served.body.text(), row.body);
        }
    }
}

// Passes lookups through and remembers where each block it hands out lies.
class WatchedContent final : public platform::ContentProvider {
public:
    explicit WatchedContent(const platform::ContentProvider& inner) : inner_(inner) {}
    std::optional<platform::ContentBytes> get(std::string_view key) const override {
        auto got = inner_.get(key);
        if (got) handed_out.push_back(got->data());
        return got;
    }
    void iterate(const std::function<void(std::string_view, std::span<const std::uint8_t>)>& fn) const override {
        inner_.iterate(fn);
    }
    std::vector<platform::CspHash> script_hashes(std::string_view page) const override {
        return inner_.script_hashes(page);
    }
    mutable std::vector<const std::uint8_t*> handed_out;

private:
    const platform::ContentProvider& inner_;
};

// The answer carries the block the lookup decoded into, not a copy of it.
TEST(ServeRequest, AnswersWithTheDecodedBlockItself) {
    for (const std::string path : {"tesmor.html", "tesmor", "Tesmor.html", "tesmor_modules/api-bridge.js?v=1"}) {
        SCOPED_TRACE(path);
        const WatchedContent content(real());
        const auto served = platform::serve_request(content, std::string(kOrigin) + "/" + path, kOrigin);
        ASSERT_EQ(served.status, 200);
        ASSERT_EQ(content.handed_out.size(), 1u);
        EXPECT_FALSE(served.body.empty());
        EXPECT_EQ(served.body.data(), content.handed_out.front());
    }
}

// The key is made once with room for every fall-back: trying them all, down to the root page,
// allocates nothing more, and the answer keeps the key's own string.
TEST(ServeRequest, TriesEveryFallBackWithoutAllocating) {
    const std::vector<std::string> addresses{
        "tesmor://localhost/tesmor_modules/a-module-that-is-not-there.js?v=1",
        "tesmor://localhost/notes/caf%C3%A9-and-a-long-name-that-is-not-there/",
        "tesmor://localhost/" + std::string(5000, 'x'),
    };
    for (const auto& address : addresses) {
        SCOPED_TRACE(printable(address));
        std::string key;
        std::size_t making = 0;
        {
            content_test::AllocationCounter counter;
            key = platform::request_key(address, kOrigin);
            making = counter.count();
        }
        const char* const storage = key.data();
        platform::ServedAsset served;
        std::size_t serving = 0;
        {
            content_test::AllocationCounter counter;
            served = platform::serve_key(fixture().provider(), std::move(key));
            serving = counter.count();
        }
        EXPECT_EQ(making, 1u);
        EXPECT_EQ(serving, 0u);
        EXPECT_EQ(served.key, "/index.html");
        EXPECT_EQ(served.key.data(), storage);
    }
}

TEST(ContentType, SvgByNameThenSignatureThenExtension) {
    struct Case {
        std::string path;
        std::string bytes;
        std::string type;
    };
    const std::vector<Case> cases{
        // An SVG is never judged by what it holds.
        {"a.svg", "<!DOCTYPE html><html>", "image/svg+xml"},
        {"a.svg", "\x89PNG\r\n\x1a\n", "image/svg+xml"},
        {"a.svg.js", "<svg/>", "text/javascript"},
        {"a.SVG", "<svg/>", "text/html"},
        // Pages are recognised after a byte-order mark and white space, in any letter case.
        {"a.js", "<!DOCTYPE html><p>", "text/html"},
        {"a.json", "\xEF\xBB\xBF \r\n\t<HtMl lang=en>", "text/html"},
        {"a.txt", "  <!doctype HTML>", "text/html"},
        {"a.txt", "<!doctype>", "text/plain"},
        {"a.txt", "<htm", "text/plain"},
        {"a.txt", "x<html>", "text/plain"},
        // Each binary signature wins over the extension.
        {"a.js", "\0asm\x01\0\0\0"s, "application/wasm"},
        {"a.css", "\x89PNG\r\n\x1a\n", "image/png"},
        {"a.css", "\x89PNG\r\n", "text/css"},
        {"a.txt", "\xFF\xD8\xFF\xDB", "image/jpeg"},
        {"a.txt", "RIFF\0\0\0\0WAVEfmt "s, "audio/x-wav"},
        {"a.txt", "RIFF\0\0\0\0AVI "s, "text/plain"},
        {"a.txt", "wOF2", "application/font-woff"},
        {"a.txt", "wOFF", "text/plain"},
        {"a.txt", "\0\x01\0\0"s, "application/font-sfnt"},
        {"a.txt", "PK\x03\x04", "application/zip"},
        {"a.txt", "PK\x05\x06", "text/plain"},
        // Then the extension of the requested path; anything else is served as a page.
        {"dir/a.js", "let x;", "text/javascript"},
        {"a.css", "p{}", "text/css"},
        {"a.json", "{}", "application/json"},
        {"a.txt", "", "text/plain"},
        {"a.html", "<p>fragment</p>", "text/html"},
        {"a.md", "# title", "text/html"},
        {"a.ts", "let x: number;", "text/html"},
        {".gitkeep", "", "text/html"},
        {"Cargo.lock", "version = 3", "text/html"},
        {"engine", "fn main() {}", "text/html"},
        {"dir.js/engine", "fn main() {}", "text/html"},
        {"a.JS", "let x;", "text/html"},
        {"", "", "text/html"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::content_type_for(c.path, bytes_of(c.bytes)), c.type)
            << c.path << " holding " << printable(c.bytes);
    }
}

}  // namespace
