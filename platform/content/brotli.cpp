// Decompressing one whole brotli stream into ContentBytes, written straight into its block.
#include "platform/content/brotli.hpp"

#include <brotli/decode.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace platform {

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

}  // namespace platform
