#include "platform/app/content.hpp"

#include <brotli/decode.h>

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
        // The decoder's output is taken as it comes and appended, so nothing is zero-filled and
        // the buffer grows from the stored size only as far as the stream needs.
        std::vector<std::uint8_t> out;
        out.reserve(stored.size());
        std::size_t avail_in = stored.size();
        const std::uint8_t* next_in = stored.data();
        for (;;) {
            std::size_t avail_out = 0;
            const BrotliDecoderResult r =
                BrotliDecoderDecompressStream(decoder.get(), &avail_in, &next_in, &avail_out, nullptr, nullptr);
            std::size_t size = 0;
            const std::uint8_t* chunk = BrotliDecoderTakeOutput(decoder.get(), &size);
            out.insert(out.end(), chunk, chunk + size);
            switch (r) {
                case BROTLI_DECODER_RESULT_SUCCESS:
                    if (avail_in != 0) return std::nullopt;  // bytes after the end of the stream
                    return out;
                case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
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
