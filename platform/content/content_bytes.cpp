// ContentBytes: copying bytes into an owned block.
#include "platform/content/content_bytes.hpp"

#include <cstring>
#include <new>

namespace platform {

ContentBytes::ContentBytes(std::span<const std::uint8_t> bytes) : size_(bytes.size()) {
    // An empty span keeps the block null, so data() and release() give null and no zero-byte
    // malloc is made.
    if (bytes.empty()) return;
    block_.reset(static_cast<std::uint8_t*>(std::malloc(bytes.size())));
    // Throws rather than keep a null block with a nonzero size.
    if (!block_) throw std::bad_alloc();
    std::memcpy(block_.get(), bytes.data(), bytes.size());
}

ContentBytes::ContentBytes(std::string_view text)
    : ContentBytes(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())) {}

}  // namespace platform
