#include "platform/app/content.hpp"

#include <brotli/decode.h>

#include <limits>
#include <new>

#include "platform/app/siphash.hpp"

namespace platform {

KeyHashes key_hashes(std::string_view key, std::uint64_t hash_key) noexcept {
    const SipHash128 h = siphash13_128(key, 0, hash_key);
    return KeyHashes{static_cast<std::uint32_t>(h.h1 >> 32), static_cast<std::uint32_t>(h.h1),
                     static_cast<std::uint32_t>(h.h2)};
}

const ContentEntry* ContentTable::find(std::string_view key) const noexcept {
    if (displacements.empty() || entries.empty()) return nullptr;
    const KeyHashes h = key_hashes(key, hash_key);
    const DisplacementPair pair = displacements[h.g % displacements.size()];
    const ContentEntry& entry = entries[displaced_slot(h, pair, entries.size())];
    return entry.key == key ? &entry : nullptr;
}

std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stored) {
    if (stored.empty()) return std::nullopt;  // not even an empty brotli stream
    struct Free {
        void operator()(BrotliDecoderState* s) const noexcept { BrotliDecoderDestroyInstance(s); }
    };
    std::unique_ptr<BrotliDecoderState, Free> decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!decoder) return std::nullopt;

    try {
        std::vector<std::uint8_t> out(stored.size());
        std::size_t avail_in = stored.size();
        const std::uint8_t* next_in = stored.data();
        std::size_t produced = 0;
        for (;;) {
            std::size_t avail_out = out.size() - produced;
            std::uint8_t* next_out = out.data() + produced;
            const BrotliDecoderResult r =
                BrotliDecoderDecompressStream(decoder.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
            produced = static_cast<std::size_t>(next_out - out.data());
            switch (r) {
                case BROTLI_DECODER_RESULT_SUCCESS:
                    if (avail_in != 0) return std::nullopt;  // bytes after the end of the stream
                    out.resize(produced);
                    return out;
                case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
                    if (out.size() > std::numeric_limits<std::size_t>::max() / 4) return std::nullopt;
                    out.resize(out.size() * 2);
                    break;
                default:  // corrupt, or cut short
                    return std::nullopt;
            }
        }
    } catch (const std::bad_alloc&) {
        return std::nullopt;  // a stream that claims more than memory holds is as good as damaged
    } catch (const std::length_error&) {
        return std::nullopt;
    }
}

std::optional<std::vector<std::uint8_t>> EmbeddedContent::get(std::string_view key) const {
    const ContentEntry* entry = record_.table.find(key);
    if (entry == nullptr) return std::nullopt;
    return brotli_decompress({entry->stored, entry->stored_size});
}

void EmbeddedContent::iterate(
    const std::function<void(std::string_view key, std::span<const std::uint8_t> stored)>& fn) const {
    for (const ContentEntry& entry : record_.table.entries) fn(entry.key, {entry.stored, entry.stored_size});
}

std::vector<CspHash> EmbeddedContent::script_hashes(std::string_view page_key) const {
    std::vector<CspHash> out(record_.script_hashes.begin(), record_.script_hashes.end());
    // The page map shares the content table's lookup; its slot i holds page_entries[i].
    if (const ContentEntry* slot = record_.page_map.find(page_key)) {
        const auto index = static_cast<std::size_t>(slot - record_.page_map.entries.data());
        if (index < record_.page_entries.size() && record_.page_entries[index].page_key == page_key) {
            const auto& extra = record_.page_entries[index].hashes;
            out.insert(out.end(), extra.begin(), extra.end());
        }
    }
    return out;
}

}  // namespace platform
