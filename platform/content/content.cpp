#include "platform/content/content.hpp"

#include <brotli/decode.h>
#include <malloc.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/content/siphash.hpp"

namespace platform {

void keep_heap_for_decoded_blocks() {
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_MMAP_THRESHOLD, 16 << 20);
        mallopt(M_TRIM_THRESHOLD, 64 << 20);
    });
}

EmbeddedContent::EmbeddedContent(ContentRecord record) : record_(record) {}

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

ContentBytes::ContentBytes(std::span<const std::uint8_t> bytes) : size_(bytes.size()) {
    if (bytes.empty()) return;
    block_.reset(static_cast<std::uint8_t*>(std::malloc(bytes.size())));
    if (!block_) throw std::bad_alloc();
    std::memcpy(block_.get(), bytes.data(), bytes.size());
}

ContentBytes::ContentBytes(std::string_view text)
    : ContentBytes(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())) {}

std::optional<ContentBytes> brotli_decompress(std::span<const std::uint8_t> stored) {
    if (stored.empty()) return std::nullopt;  // not even an empty brotli stream
    struct Free {
        void operator()(BrotliDecoderState* s) const noexcept { BrotliDecoderDestroyInstance(s); }
    };
    std::unique_ptr<BrotliDecoderState, Free> decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!decoder) return std::nullopt;

    // The first call, with no room for output, lets the decoder read the header and set up its
    // window before the block exists, so the block lies above the window on the heap and its
    // doublings (realloc) can extend it in place instead of moving it. The decoder then writes
    // straight into the block: nothing decoded is copied by us or zero-filled first.
    std::size_t avail_in = stored.size();
    const std::uint8_t* next_in = stored.data();
    std::size_t avail_out = 0;
    BrotliDecoderResult r =
        BrotliDecoderDecompressStream(decoder.get(), &avail_in, &next_in, &avail_out, nullptr, nullptr);
    std::size_t capacity = stored.size();
    ContentBytes out(static_cast<std::uint8_t*>(std::malloc(capacity)), 0);
    if (!out.block_) return std::nullopt;
    for (;;) {
        switch (r) {
            case BROTLI_DECODER_RESULT_SUCCESS:
                if (avail_in != 0) return std::nullopt;  // bytes after the end of the stream
                if (out.size_ != 0 && out.size_ < capacity) {
                    // Gives back the unused tail of the last doubling.
                    if (void* fitted = std::realloc(out.block_.get(), out.size_)) {
                        (void)out.block_.release();
                        out.block_.reset(static_cast<std::uint8_t*>(fitted));
                    }
                }
                return out;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
                if (out.size_ == capacity) {
                    // A stream that claims more than memory holds is as good as damaged.
                    if (capacity > SIZE_MAX / 2) return std::nullopt;
                    void* grown = std::realloc(out.block_.get(), capacity * 2);
                    if (grown == nullptr) return std::nullopt;
                    (void)out.block_.release();
                    out.block_.reset(static_cast<std::uint8_t*>(grown));
                    capacity *= 2;
                }
                break;
            default:  // corrupt, or cut short
                return std::nullopt;
        }
        avail_out = capacity - out.size_;
        std::uint8_t* next_out = out.block_.get() + out.size_;
        r = BrotliDecoderDecompressStream(decoder.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
        out.size_ = capacity - avail_out;
    }
}

std::optional<ContentBytes> EmbeddedContent::get(std::string_view key) const {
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
