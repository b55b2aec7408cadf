#pragma once
// Hash-and-displace over the content table's lookup: finds a hash key and displacement pairs
// that send every key to a slot of its own.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/content/content_table.hpp"
#include "platform/base/result.hpp"

namespace tesmor::packer {

struct PerfectHash {
    std::uint64_t hash_key = 0;
    std::vector<platform::DisplacementPair> pairs;  // ceil(n / 5) of them; none for no keys
    std::vector<std::size_t> slot_of;               // slot of keys[i]
    int hash_keys_tried = 0;
};

// Deterministic: the same keys always give the same hash key, pairs and slots.
platform::Result<PerfectHash> build_perfect_hash(std::span<const std::string> keys);

// The candidate hash keys, in the order they are tried (SplitMix64 from a fixed seed).
class HashKeySequence {
public:
    std::uint64_t next() noexcept;

private:
    std::uint64_t state_ = 0x243f6a8885a308d3ULL;  // fixed so builds are reproducible
};

}  // namespace tesmor::packer
