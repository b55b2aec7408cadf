#pragma once
// SipHash with 128-bit output. The content table hashes its keys with SipHash-1-3; the general
// form exists so the implementation can be checked against the published SipHash-2-4 vectors.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace platform {

// The two 64-bit halves of the output, in the order the SipHash reference emits them: h1 is the
// first 8 output bytes read little-endian, h2 the second 8.
struct SipHash128 {
    std::uint64_t h1 = 0;
    std::uint64_t h2 = 0;
    bool operator==(const SipHash128&) const = default;
};

// SipHash-c-d with 128-bit output over `bytes`, keyed by (k0, k1) as the reference reads its
// 16-byte key: k0 from key bytes 0..7, k1 from bytes 8..15, both little-endian.
SipHash128 siphash_128(std::span<const std::uint8_t> bytes, std::uint64_t k0, std::uint64_t k1, int compression_rounds,
                       int finalization_rounds) noexcept;

SipHash128 siphash13_128(std::span<const std::uint8_t> bytes, std::uint64_t k0, std::uint64_t k1) noexcept;
SipHash128 siphash13_128(std::string_view bytes, std::uint64_t k0, std::uint64_t k1) noexcept;
SipHash128 siphash24_128(std::span<const std::uint8_t> bytes, std::uint64_t k0, std::uint64_t k1) noexcept;

}  // namespace platform
