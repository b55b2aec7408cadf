// SipHash with 128-bit output, in the general form and as SipHash-2-4 and SipHash-1-3.
#include "platform/content/siphash.hpp"

#include <bit>

namespace platform {
namespace {

// The four 64-bit words of SipHash state. Each call to round() is one SipRound of add, rotate and
// xor. It runs c times for each message word and d times in each of the two finalization steps.
struct State {
    std::uint64_t v0, v1, v2, v3;

    void round() noexcept {
        v0 += v1;
        v1 = std::rotl(v1, 13);
        v1 ^= v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = std::rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = std::rotl(v1, 17);
        v1 ^= v2;
        v2 = std::rotl(v2, 32);
    }
};

// Reads eight bytes as a little-endian word on any host, shifting them in from p[7] down to p[0].
// The caller must have eight readable bytes at p.
std::uint64_t load_le64(const std::uint8_t* p) noexcept {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// Round counts as template arguments let the compiler unroll the hot 1-3 case used by lookups.
template <int C, int D>
SipHash128 sip(const std::uint8_t* in, std::size_t len, std::uint64_t k0, std::uint64_t k1, int c_runtime = C,
               int d_runtime = D) noexcept {
    // A template count of 0 means the count comes from the runtime arguments. siphash_128 relies
    // on this through sip<0, 0>.
    const int c = C > 0 ? C : c_runtime;
    const int d = D > 0 ? D : d_runtime;
    // The fixed SipHash initial words, each xored with a key half.
    State s{0x736f6d6570736575ULL ^ k0, 0x646f72616e646f6dULL ^ k1, 0x6c7967656e657261ULL ^ k0,
            0x7465646279746573ULL ^ k1};
    s.v1 ^= 0xee;  // 128-bit output variant

    // The largest multiple of 8 not above len. For len 13, whole is 8, giving one full word and 5
    // trailing bytes.
    const std::size_t whole = len - len % 8;
    for (std::size_t i = 0; i < whole; i += 8) {
        const std::uint64_t m = load_le64(in + i);
        s.v3 ^= m;
        for (int r = 0; r < c; ++r) s.round();
        s.v0 ^= m;
    }
    // The final word holds the low byte of the length in its top byte and the trailing bytes below
    // it. For len 13 that is 13 << 56 with bytes 8..12 in bits 0..39; for len 0 it is just 0.
    std::uint64_t last = static_cast<std::uint64_t>(len & 0xff) << 56;
    for (std::size_t i = 0; i < len % 8; ++i) last |= static_cast<std::uint64_t>(in[whole + i]) << (8 * i);
    s.v3 ^= last;
    for (int r = 0; r < c; ++r) s.round();
    s.v0 ^= last;

    // 0xee here rather than 0xff, and 0xdd before the second half, give the two halves of the
    // 128-bit output.
    s.v2 ^= 0xee;
    for (int r = 0; r < d; ++r) s.round();
    SipHash128 out;
    out.h1 = s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
    s.v1 ^= 0xdd;
    for (int r = 0; r < d; ++r) s.round();
    out.h2 = s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
    return out;
}

}  // namespace

SipHash128 siphash_128(std::span<const std::uint8_t> bytes, std::uint64_t k0, std::uint64_t k1, int compression_rounds,
                       int finalization_rounds) noexcept {
    return sip<0, 0>(bytes.data(), bytes.size(), k0, k1, compression_rounds, finalization_rounds);
}

SipHash128 siphash13_128(std::span<const std::uint8_t> bytes, std::uint64_t k0, std::uint64_t k1) noexcept {
    return sip<1, 3>(bytes.data(), bytes.size(), k0, k1);
}

// Reads the characters as bytes, so the result equals the span overload over the same bytes.
SipHash128 siphash13_128(std::string_view bytes, std::uint64_t k0, std::uint64_t k1) noexcept {
    return sip<1, 3>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), k0, k1);
}

SipHash128 siphash24_128(std::span<const std::uint8_t> bytes, std::uint64_t k0, std::uint64_t k1) noexcept {
    return sip<2, 4>(bytes.data(), bytes.size(), k0, k1);
}

}  // namespace platform
