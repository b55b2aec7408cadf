#pragma once
// The embedded content table: every file of the web content, brotli-compressed, found by a
// hash-and-displace perfect hash over SipHash-1-3. The table itself is generated at build time.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

struct ContentEntry {
    std::string_view key;             // "/tesmor.html"
    const std::uint8_t* stored;       // one brotli stream
    std::size_t stored_size;
};

struct DisplacementPair {
    std::uint32_t d1;
    std::uint32_t d2;
};

// What the perfect hash takes from a key's SipHash-1-3 (k0 = 0, k1 = the table's hash key):
// g picks the displacement pair, f1 and f2 are displaced into a slot.
struct KeyHashes {
    std::uint32_t g = 0;
    std::uint32_t f1 = 0;
    std::uint32_t f2 = 0;
};

KeyHashes key_hashes(std::string_view key, std::uint64_t hash_key) noexcept;

// The slot a displacement pair sends a key to: (d2 + f1 * d1 + f2) mod 2^32, then mod `slots`.
constexpr std::size_t displaced_slot(const KeyHashes& h, DisplacementPair p, std::size_t slots) noexcept {
    const std::uint32_t mixed = p.d2 + h.f1 * p.d1 + h.f2;  // unsigned: wraps mod 2^32
    return static_cast<std::size_t>(mixed) % slots;
}

struct ContentTable {
    std::uint64_t hash_key = 0;
    std::span<const DisplacementPair> displacements;
    std::span<const ContentEntry> entries;  // in slot order

    // The slot holding `key`, or nothing. No allocation and no search.
    const ContentEntry* find(std::string_view key) const noexcept;
};

// A content-security-policy hash: "'sha256-…'" of one script.
struct CspHash {
    enum class Kind { Script, Style } kind = Kind::Script;
    std::string_view value;
};

struct PageHashes {
    std::string_view page_key;
    std::span<const CspHash> hashes;
};

// What the build hands to the application context: constant data only.
struct ContentRecord {
    ContentTable table;
    std::span<const CspHash> script_hashes;
    ContentTable page_map;                       // inline hashes per page; same hash key, empty
    std::span<const PageHashes> page_entries;
};

// A file's bytes in one block from malloc, owned. The block grows with realloc, which moves a
// large block by remapping its pages rather than copying it, and can be handed whole to a
// consumer that frees it with std::free (a GBytes of the web view's response), without a copy.
class ContentBytes {
public:
    ContentBytes() = default;
    // A copy of `bytes`; throws std::bad_alloc as a container would.
    explicit ContentBytes(std::span<const std::uint8_t> bytes);
    explicit ContentBytes(std::string_view text);
    ContentBytes(ContentBytes&& other) noexcept
        : block_(std::move(other.block_)), size_(std::exchange(other.size_, 0)) {}
    ContentBytes& operator=(ContentBytes&& other) noexcept {
        block_ = std::move(other.block_);
        size_ = std::exchange(other.size_, 0);
        return *this;
    }

    const std::uint8_t* data() const noexcept { return block_.get(); }
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    const std::uint8_t* begin() const noexcept { return data(); }
    const std::uint8_t* end() const noexcept { return data() + size_; }
    std::span<const std::uint8_t> bytes() const noexcept { return {data(), size_}; }
    std::string_view text() const noexcept { return {reinterpret_cast<const char*>(data()), size_}; }

    // Gives the block up; whoever takes it frees it with std::free. Null when empty.
    std::uint8_t* release() noexcept {
        size_ = 0;
        return block_.release();
    }

    friend bool operator==(const ContentBytes& a, std::span<const std::uint8_t> b) noexcept {
        return std::ranges::equal(a.bytes(), b);
    }
    friend bool operator==(const ContentBytes& a, const ContentBytes& b) noexcept {
        return std::ranges::equal(a.bytes(), b.bytes());
    }

private:
    struct Free {
        void operator()(std::uint8_t* p) const noexcept { std::free(p); }
    };
    ContentBytes(std::uint8_t* block, std::size_t size) noexcept : block_(block), size_(size) {}
    friend std::optional<ContentBytes> brotli_decompress(std::span<const std::uint8_t> stored);

    std::unique_ptr<std::uint8_t, Free> block_;
    std::size_t size_ = 0;
};

// The application context owns its content behind this interface.
class ContentProvider {
public:
    virtual ~ContentProvider() = default;
    virtual void setup() {}
    virtual std::optional<ContentBytes> get(std::string_view key) const = 0;
    virtual void iterate(
        const std::function<void(std::string_view key, std::span<const std::uint8_t> stored)>& fn) const = 0;
    virtual std::vector<CspHash> script_hashes(std::string_view page_key) const = 0;
};

// Decoded entries are blocks of up to a few MiB, made and freed at every page load. With glibc's
// defaults a freed block returns its pages to the system (the heap top is trimmed, or the block
// was mapped of its own), so the next block takes a page fault every 4 KiB as it is written; kept
// on the heap, decoding costs what brotli itself costs. A setting of the whole process, so the
// program makes it once at start-up; the heap then keeps up to 64 MiB it has freed.
void keep_heap_for_decoded_blocks();

class EmbeddedContent final : public ContentProvider {
public:
    explicit EmbeddedContent(ContentRecord record);
    std::optional<ContentBytes> get(std::string_view key) const override;
    void iterate(
        const std::function<void(std::string_view key, std::span<const std::uint8_t> stored)>& fn) const override;
    std::vector<CspHash> script_hashes(std::string_view page_key) const override;
    const ContentRecord& record() const { return record_; }

private:
    ContentRecord record_;
};

// Decompresses one whole brotli stream into a block that starts at the stored size and grows as
// the stream needs; nothing when the stream is damaged (or claims more than memory holds).
std::optional<ContentBytes> brotli_decompress(std::span<const std::uint8_t> stored);

}  // namespace platform
