// siphash.cpp: SipHash-2-4 and -1-3 against the reference vectors, and the key hashes cut from them.
#include "platform/content/siphash.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/content/content_table.hpp"

namespace {

// The inputs of the published vectors: key bytes 00..0f, message bytes 00, 01, … of each length.
constexpr std::uint64_t kKey0 = 0x0706050403020100ULL;
constexpr std::uint64_t kKey1 = 0x0f0e0d0c0b0a0908ULL;

std::vector<std::uint8_t> message(std::size_t length) {
    std::vector<std::uint8_t> m(length);
    for (std::size_t i = 0; i < length; ++i) m[i] = static_cast<std::uint8_t>(i);
    return m;
}

// The 16 output bytes as the reference prints them: h1 then h2, each little-endian.
std::string hex(platform::SipHash128 h) {
    std::string out;
    for (const std::uint64_t half : {h.h1, h.h2}) {
        for (int i = 0; i < 8; ++i) {
            char buf[3];
            std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned>((half >> (8 * i)) & 0xff));
            out += buf;
        }
    }
    return out;
}

struct Vector {
    std::size_t length;
    const char* expected;
};

// Reference vectors of SipHash-2-4 with 128-bit output: vectors_sip128 in vectors.h of the
// SipHash reference implementation (github.com/veorq/SipHash).
const Vector kSip24Vectors[] = {
    {0, "a3817f04ba25a8e66df67214c7550293"},  {1, "da87c1d86b99af44347659119b22fc45"},
    {7, "a1f1ebbed8dbc153c0b84aa61ff08239"},  {8, "3b62a9ba6258f5610f83e264f31497b4"},
    {9, "264499060ad9baabc47f8b02bb6d71ed"},  {15, "5493e99933b0a8117e08ec0f97cfc3d9"},
    {16, "6ee2a4ca67b054bbfd3315bf85230577"}, {31, "2939b0183223fafc1723de4f52c43d35"},
    {63, "5150d1772f50834a503e069a973fbd7c"},
};

// Reference vectors of SipHash-1-3 with 128-bit output: the empty message is the vector of the
// Rust siphasher crate's own test (jedisct1/rust-siphash, src/tests128.rs); the longer ones are
// the published outputs of siphasher 1.0.2 for the same inputs.
const Vector kSip13Vectors[] = {
    {0, "e77ebcb22788a5befd62db6add303001"},  {1, "fc6f370460d3eda85e0573cc2b2ff063"},
    {3, "6bc5ccfa1edcf79f4823187712ebd743"},  {7, "1084b923f2aae0c3a62f2ec80848ab77"},
    {8, "aa12fee1d5e3dab4724f16ab35f9c799"},  {15, "c17e5505b2bd526c2921cdec1e7e0109"},
    {16, "d0a8d95715518eebb513b0f83d9e1793"}, {63, "4c5800e34efe426f079f6b0aa75260ad"},
};

TEST(SipHash, TwoFourMatchesReferenceVectors) {
    for (const auto& v : kSip24Vectors) {
        const auto m = message(v.length);
        EXPECT_EQ(hex(platform::siphash24_128(m, kKey0, kKey1)), v.expected) << v.length << " bytes";
        EXPECT_EQ(hex(platform::siphash_128(m, kKey0, kKey1, 2, 4)), v.expected) << v.length << " bytes, rounds given";
    }
}

TEST(SipHash, OneThreeMatchesReferenceVectors) {
    for (const auto& v : kSip13Vectors) {
        const auto m = message(v.length);
        const std::string_view text(reinterpret_cast<const char*>(m.data()), m.size());
        EXPECT_EQ(hex(platform::siphash13_128(m, kKey0, kKey1)), v.expected) << v.length << " bytes";
        EXPECT_EQ(hex(platform::siphash13_128(text, kKey0, kKey1)), v.expected) << v.length << " bytes as text";
        EXPECT_EQ(hex(platform::siphash_128(m, kKey0, kKey1, 1, 3)), v.expected) << v.length << " bytes, rounds given";
    }
}

TEST(SipHash, KeyHalvesAreNotInterchangeable) {
    const auto m = message(16);
    EXPECT_NE(platform::siphash13_128(m, kKey0, kKey1), platform::siphash13_128(m, kKey1, kKey0));
    EXPECT_NE(platform::siphash13_128(m, 0, kKey1), platform::siphash13_128(m, kKey1, 0));
}

// The lookup's three numbers are cut from the 1-3 hash keyed (0, hash key).
TEST(SipHash, KeyHashesAreCutFromTheOneThreeHash) {
    const std::uint64_t hash_key = 0xe207de9eb6020399ULL;
    for (const std::string key : {"", "/index.html", "/tesmor_modules/board.js", "/sfx/\xC3\xA9t\xC3\xA9.wav"}) {
        const auto h = platform::siphash13_128(key, 0, hash_key);
        const auto k = platform::key_hashes(key, hash_key);
        EXPECT_EQ(k.g, static_cast<std::uint32_t>(h.h1 >> 32)) << key;
        EXPECT_EQ(k.f1, static_cast<std::uint32_t>(h.h1 & 0xffffffffULL)) << key;
        EXPECT_EQ(k.f2, static_cast<std::uint32_t>(h.h2 & 0xffffffffULL)) << key;
    }
}

TEST(SipHash, DisplacedSlotWrapsModTwoToThe32) {
    struct Case {
        platform::KeyHashes h;
        platform::DisplacementPair p;
        std::size_t slots;
        std::size_t expected;
    };
    const Case cases[] = {
        {{0, 7, 3}, {0, 0}, 10, 3},                  // d1 = d2 = 0: f2 alone
        {{0, 7, 3}, {2, 5}, 10, (5 + 14 + 3) % 10},  // small numbers
        {{0, 0xffffffffu, 1}, {1, 0}, 208, 0},       // 0xffffffff + 1 wraps to 0
        {{0, 0x80000000u, 0}, {2, 0}, 7, 0},         // the product wraps to 0
        {{0, 0x10000u, 5}, {0x10000u, 0}, 1000, 5},  // 2^32 from the product is dropped
        {{0, 0xfffffff0u, 0x20u}, {1, 0x10u}, 1u << 20, 0x20u},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::displaced_slot(c.h, c.p, c.slots), c.expected)
            << "f1=" << c.h.f1 << " f2=" << c.h.f2 << " d1=" << c.p.d1 << " d2=" << c.p.d2;
    }
}

}  // namespace
