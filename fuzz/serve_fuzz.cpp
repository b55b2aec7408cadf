// Request addresses under the content scheme, served from real content tables built in memory
// (real brotli streams, the packer's perfect hash, EmbeddedContent). An answer is either 200
// with a key the table holds and exactly that file's bytes, or 500 "asset not found: …"; with
// a root page present it is always 200. The query and fragment take no part. Nothing but the
// table is read: the provider counts what it is asked and no answer comes from elsewhere; every
// key asked before the one that answers is absent; and the origin followed by a held key (as it
// is, or with its bytes percent-encoded) is answered by that key, whatever query follows.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/content_packer/pack.hpp"
#include "tools/content_packer/perfect_hash.hpp"
#include "fuzz/fuzz_check.hpp"
#include "platform/content/content_table.hpp"
#include "platform/content/embedded_content.hpp"
#include "platform/content/serve.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Files = std::map<std::string, Bytes>;

constexpr std::string_view kOrigin = "tesmor://localhost";

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// A content table over files in memory, laid out as the packer lays out the real one.
class MemoryContent {
public:
    explicit MemoryContent(Files files) : files_(std::move(files)) {
        std::vector<std::string> keys;
        for (const auto& [key, bytes] : files_) keys.push_back(key);
        auto hash = tesmor::packer::build_perfect_hash(keys);
        FUZZ_CHECK(hash.ok());
        pairs_ = hash->pairs;
        slot_keys_.resize(keys.size());
        streams_.resize(keys.size());
        std::size_t i = 0;
        for (const auto& [key, bytes] : files_) {
            auto stored = tesmor::packer::brotli_compress(bytes, {});
            FUZZ_CHECK(stored.ok());
            slot_keys_[hash->slot_of[i]] = key;
            streams_[hash->slot_of[i]] = std::move(*stored);
            ++i;
        }
        for (std::size_t s = 0; s < slot_keys_.size(); ++s)
            entries_.push_back({slot_keys_[s], streams_[s].data(), streams_[s].size()});
        platform::ContentRecord record;
        record.table.hash_key = hash->hash_key;
        record.table.displacements = pairs_;
        record.table.entries = entries_;
        content_ = std::make_unique<platform::EmbeddedContent>(record);
    }

    const Files& files() const { return files_; }
    const platform::ContentProvider& provider() const { return *content_; }

private:
    Files files_;
    std::vector<std::string> slot_keys_;
    std::vector<Bytes> streams_;
    std::vector<platform::DisplacementPair> pairs_;
    std::vector<platform::ContentEntry> entries_;
    std::unique_ptr<platform::EmbeddedContent> content_;
};

// Passes lookups through and remembers them.
class CountingProvider final : public platform::ContentProvider {
public:
    explicit CountingProvider(const platform::ContentProvider& inner) : inner_(inner) {}
    std::optional<platform::ContentBytes> get(std::string_view key) const override {
        asked.emplace_back(key);
        return inner_.get(key);
    }
    void iterate(const std::function<void(std::string_view, std::span<const std::uint8_t>)>&) const override {
        FUZZ_CHECK(!"serving never walks the table");
    }
    std::vector<platform::CspHash> script_hashes(std::string_view) const override {
        FUZZ_CHECK(!"serving never asks for hashes");
        return {};
    }
    mutable std::vector<std::string> asked;

private:
    const platform::ContentProvider& inner_;
};

const MemoryContent& with_root() {
    static const MemoryContent content(Files{
        {"/index.html", bytes_of("<!DOCTYPE html><title>root</title>")},
        {"/tesmor.html", bytes_of("<html><body>game</body></html>")},
        {"/editors/index.html", bytes_of("<!doctype html><title>editors</title>")},
        {"/bot/wasm/pkg/engine_bg.wasm", bytes_of(std::string_view("\0asm\x01\0\0\0", 8))},
        {"/images/a b.png", bytes_of("\x89PNG\r\n\x1a\n")},
        {"/images/logo.svg", bytes_of("<svg xmlns=\"http://www.w3.org/2000/svg\"/>")},
        {"/presets/board.json", bytes_of("{}")},
        {"/notes/caf\xC3\xA9.txt", bytes_of("decoded")},
        {"/notes/\xEF\xBF\xBD.txt", bytes_of("replacement")},
        {"/notes/100%.txt", bytes_of("percent")},
        {"/sfx/empty.wav", {}},
        {"/.hidden", bytes_of("dot file")},
    });
    return content;
}

const MemoryContent& without_root() {
    static const MemoryContent content(Files{
        {"/tesmor.html", bytes_of("<html><body>game</body></html>")},
        {"/a/index.html", bytes_of("<html>a</html>")},
        {"/b.js", bytes_of("void 0;")},
    });
    return content;
}

bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        std::size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > s.size()) return false;
        std::uint32_t cp = len == 1 ? b : b & (0x7F >> len);
        for (std::size_t j = 1; j < len; ++j) {
            const auto c = static_cast<unsigned char>(s[i + j]);
            if ((c >> 6) != 2) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        static constexpr std::uint32_t kMinOf[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMinOf[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

platform::ServedAsset checked_serve(const MemoryContent& content, std::string_view address) {
    const CountingProvider counting(content.provider());
    auto served = platform::serve_request(counting, address, kOrigin);
    FUZZ_CHECK(!counting.asked.empty() && counting.asked.size() <= 4);
    for (const auto& key : counting.asked) FUZZ_CHECK(key.starts_with('/') && valid_utf8(key));
    if (served.status == 200) {
        const auto file = content.files().find(served.key);
        FUZZ_CHECK(file != content.files().end());
        FUZZ_CHECK(served.body == file->second);
        FUZZ_CHECK(counting.asked.back() == served.key);
        for (std::size_t i = 0; i + 1 < counting.asked.size(); ++i)
            FUZZ_CHECK(!content.files().contains(counting.asked[i]));
        FUZZ_CHECK(!served.content_type.empty());
    } else {
        FUZZ_CHECK(served.status == 500);
        FUZZ_CHECK(served.key.empty() && served.content_type == "text/plain");
        FUZZ_CHECK(served.body.text().starts_with("asset not found: "));
        for (const auto& key : counting.asked) FUZZ_CHECK(!content.files().contains(key));
    }
    return served;
}

// The address of a held key: the origin, then the key with the bytes that would change it
// escaped ("%", "?", "#" and a last "/"), or with every byte after its first "/" escaped.
std::string address_of(std::string_view key, bool escape_every_byte) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string address(kOrigin);
    address.push_back('/');
    for (std::size_t i = 1; i < key.size(); ++i) {
        const auto c = static_cast<unsigned char>(key[i]);
        const bool last_slash = c == '/' && i + 1 == key.size();
        if (escape_every_byte || c == '%' || c == '?' || c == '#' || last_slash) {
            address.push_back('%');
            address.push_back(kHex[c >> 4]);
            address.push_back(kHex[c & 0xF]);
        } else {
            address.push_back(static_cast<char>(c));
        }
    }
    return address;
}

// A held key, picked by the input, asked for by its address with the input as its query.
void check_held_key(const MemoryContent& content, std::string_view input) {
    std::size_t pick = 0;
    for (const char c : input) pick = pick * 31 + static_cast<unsigned char>(c);
    auto file = content.files().begin();
    std::advance(file, static_cast<std::ptrdiff_t>(pick % content.files().size()));
    const std::string address =
        address_of(file->first, (pick / content.files().size()) % 2 == 1) + "?" + std::string(input);
    const auto served = checked_serve(content, address);
    FUZZ_CHECK(served.status == 200 && served.key == file->first);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view address(reinterpret_cast<const char*>(data), size);
    const std::string with_query = std::string(address) + "?v=1#top";
    for (const MemoryContent* content : {&with_root(), &without_root()}) {
        const auto served = checked_serve(*content, address);
        if (content == &with_root()) FUZZ_CHECK(served.status == 200);
        const auto again = checked_serve(*content, with_query);
        FUZZ_CHECK(again.status == served.status && again.key == served.key && again.body == served.body);
        check_held_key(*content, address);
    }
    return 0;
}
