#pragma once
// The embedded content table and the record that hands it over: every file of the web content,
// brotli-compressed, found by a hash-and-displace perfect hash over SipHash-1-3. The table
// itself is generated at build time.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/content/csp_hash.hpp"

namespace platform {

struct ContentEntry {
    std::string_view key;        // "/tesmor.html"
    const std::uint8_t* stored;  // one brotli stream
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

// What the build hands to the application context: constant data only.
struct ContentRecord {
    ContentTable table;
    std::span<const CspHash> script_hashes;
    ContentTable page_map;  // inline hashes per page; same hash key, empty
    std::span<const PageHashes> page_entries;
    // The streams lie in a read-only private mapping of a file (the program's own): a stream's
    // pages can be given back once it has been decompressed, as the file holds them still.
    bool streams_in_file = false;
};

}  // namespace platform
