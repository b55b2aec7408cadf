#pragma once
// Ed25519 signatures in the minisign format, verified with libsodium.
//
// Both texts arrive base64-encoded as a whole (standard alphabet, one line):
//   public key  = base64 of "untrusted comment: …\n" + base64("Ed" + key id[8] + key[32]) + "\n"
//   signature   = base64 of "untrusted comment: …\n"
//                 + base64(algorithm[2] + key id[8] + signature[64]) + "\n"
//                 + "trusted comment: <text>\n"
//                 + base64(global signature[64]) + "\n"
// The algorithm "Ed" signs the data itself, "ED" signs its BLAKE2b-512 digest. The global
// signature covers the 64 signature bytes followed by the trusted comment text.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/base/result.hpp"
#include "platform/updater/blake2b.hpp"

namespace platform::updater {

struct MinisignPublicKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
    bool prehashed = false;  // "ED"
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_signature{};
};

// The key id as minisign prints it: 16 upper-case hex digits, most significant byte first.
std::string key_id_hex(const std::array<std::uint8_t, 8>& key_id);

// Parse the base64-encoded texts described above.
Result<MinisignPublicKey> parse_public_key(std::string_view base64_text);
Result<MinisignSignature> parse_signature(std::string_view base64_text);

// The same, from the decoded minisign texts (the contents of a .pub or .minisig file).
Result<MinisignPublicKey> parse_public_key_text(std::string_view text);
Result<MinisignSignature> parse_signature_text(std::string_view text);

// Checks the key id, the signature over `data` and the global signature over the trusted comment.
// For a prehashed signature, `digest` (when given) must be the BLAKE2b-512 of `data`.
Result<void> verify(const MinisignPublicKey& key, const MinisignSignature& sig, std::span<const std::uint8_t> data,
                    const Blake2bDigest* digest = nullptr);

// Parses both texts and verifies; the error says which part failed.
Result<void> verify_minisign(std::string_view base64_public_key, std::string_view base64_signature,
                             std::span<const std::uint8_t> data, const Blake2bDigest* digest = nullptr);

}  // namespace platform::updater
