// The content table's lookup: the key's hashes, its displacement pair, its slot.
#include "platform/content/content_table.hpp"

#include "platform/content/siphash.hpp"

namespace platform {

KeyHashes key_hashes(std::string_view key, std::uint64_t hash_key) noexcept {
    const SipHash128 h = siphash13_128(key, 0, hash_key);
    // g is the high half of h1, f1 its low half, f2 the low half of h2.
    return KeyHashes{static_cast<std::uint32_t>(h.h1 >> 32), static_cast<std::uint32_t>(h.h1),
                     static_cast<std::uint32_t>(h.h2)};
}

const ContentEntry* ContentTable::find(std::string_view key) const noexcept {
    // An empty table finds nothing, and this also keeps both modulo steps from dividing by zero.
    if (displacements.empty() || entries.empty()) return nullptr;
    const KeyHashes h = key_hashes(key, hash_key);
    const DisplacementPair pair = displacements[h.g % displacements.size()];
    const ContentEntry& entry = entries[displaced_slot(h, pair, entries.size())];
    // Every key, an absent one too, lands in some slot, so the stored key is compared to tell a
    // hit from a miss.
    return entry.key == key ? &entry : nullptr;
}

}  // namespace platform
