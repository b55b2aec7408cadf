#pragma once
// Decompressing one whole brotli stream into ContentBytes.

#include <cstdint>
#include <optional>
#include <span>

#include "platform/content/content_bytes.hpp"

namespace platform {

// Decompresses one whole brotli stream into a block that starts at the stored size and grows as
// the stream needs; nothing when the stream is damaged (or claims more than memory holds).
std::optional<ContentBytes> brotli_decompress(std::span<const std::uint8_t> stored);

}  // namespace platform
