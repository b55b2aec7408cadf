// Minisign keys and signatures: parsing their texts and verifying with libsodium.
#include "platform/updater/minisign.hpp"

#include <cstring>
#include <vector>

#include <sodium.h>

namespace platform::updater {

namespace {

// The untrusted comment line only has to start with this text; the trusted comment's own text
// begins after the space in kTrusted.
constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

// The standard alphabet with '=' padding, matching the original variant passed to the decoder.
bool base64_alphabet(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
           c == '=';
}

Result<std::vector<std::uint8_t>> base64_decode(std::string_view text, std::string_view what) {
    // libsodium's decoder maps some bytes above 0x7f onto the alphabet; one text must have one
    // meaning, so anything outside the alphabet is refused first.
    for (char c : text)
        if (!base64_alphabet(c)) return make_error(std::string(what) + " is not valid base64");
    // Room for the decoded bytes; base64 never grows when decoded.
    std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
    std::size_t len = 0;
    const char* end = nullptr;
    // Fails too when decoding stops before the end of the text, so trailing characters the decoder
    // would not consume are refused. For a 56-character key line the buffer holds 45 bytes and 42
    // are decoded.
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return make_error(std::string(what) + " is not valid base64");
    out.resize(len);
    return out;
}

// Splits into lines, accepting "\n" or "\r\n"; a final line feed is optional.
std::vector<std::string_view> split_lines(std::string_view text) {
    // For "a\r\nb\n\n" the lines are "a" and "b": each trailing '\r' is dropped and empty lines at
    // the end go, while an empty line in between stays and changes the count.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

// sodium_init returns 0 on the first success and 1 when already initialised, so any non-negative
// result means ready; calling it on every verify is therefore allowed.
bool ensure_sodium() { return sodium_init() >= 0; }

}  // namespace

// Prints the eight bytes from the last to the first, two upper-case hex digits each; bytes 01 02 …
// 08 read "0807060504030201".
std::string key_id_hex(const std::array<std::uint8_t, 8>& key_id) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string s;
    for (int i = 7; i >= 0; --i) {
        s += kDigits[key_id[i] >> 4];
        s += kDigits[key_id[i] & 15];
    }
    return s;
}

Result<MinisignPublicKey> parse_public_key_text(std::string_view text) {
    const auto lines = split_lines(text);
    // Exactly two lines once trailing empty ones are dropped: a comment line and the base64 key
    // line.
    if (lines.size() != 2 || !lines[0].starts_with(kUntrusted))
        return make_error(
            "the public key is not a minisign public key: expected an untrusted comment line and a key line");
    PLATFORM_TRY(const auto raw, base64_decode(lines[1], "the public key line"));
    // 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the Ed25519 key, copied from
    // offsets 2 and 10.
    if (raw.size() != 42)
        return make_error("the public key has " + std::to_string(raw.size()) + " bytes instead of 42");
    if (raw[0] != 'E' || raw[1] != 'd') return make_error("the public key is not an Ed25519 minisign key");
    MinisignPublicKey key;
    std::memcpy(key.key_id.data(), raw.data() + 2, 8);
    std::memcpy(key.key.data(), raw.data() + 10, 32);
    return key;
}

Result<MinisignSignature> parse_signature_text(std::string_view text) {
    const auto lines = split_lines(text);
    if (lines.size() != 4 || !lines[0].starts_with(kUntrusted))
        return make_error(
            "the signature is not a minisign signature: expected four lines starting with an untrusted comment");
    PLATFORM_TRY(const auto raw, base64_decode(lines[1], "the signature line"));
    // 74 bytes are 2 for the algorithm, 8 for the key id and 64 for the signature.
    if (raw.size() != 74) return make_error("the signature has " + std::to_string(raw.size()) + " bytes instead of 74");
    MinisignSignature sig;
    // "Ed" signs the data itself; "ED" signs its BLAKE2b hash, which verify computes or takes from
    // the caller.
    if (raw[0] == 'E' && raw[1] == 'd')
        sig.prehashed = false;
    else if (raw[0] == 'E' && raw[1] == 'D')
        sig.prehashed = true;
    else
        return make_error("the signature uses an unknown algorithm (neither \"Ed\" nor \"ED\")");
    std::memcpy(sig.key_id.data(), raw.data() + 2, 8);
    std::memcpy(sig.signature.data(), raw.data() + 10, 64);
    if (!lines[2].starts_with(kTrusted)) return make_error("the signature has no trusted comment line");
    // The comment is kept exactly as written after "trusted comment: ", since verify checks the
    // global signature over these very bytes.
    sig.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
    PLATFORM_TRY(const auto global, base64_decode(lines[3], "the global signature"));
    if (global.size() != 64)
        return make_error("the global signature has " + std::to_string(global.size()) + " bytes instead of 64");
    std::memcpy(sig.global_signature.data(), global.data(), 64);
    return sig;
}

Result<MinisignPublicKey> parse_public_key(std::string_view base64_text) {
    // The configured key is base64 of the whole two-line key text, which is decoded first and then
    // parsed.
    PLATFORM_TRY(const auto text, base64_decode(base64_text, "the public key"));
    return parse_public_key_text(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
}

Result<MinisignSignature> parse_signature(std::string_view base64_text) {
    PLATFORM_TRY(const auto text, base64_decode(base64_text, "the signature"));
    return parse_signature_text(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
}

Result<void> verify(const MinisignPublicKey& key, const MinisignSignature& sig, std::span<const std::uint8_t> data,
                    const Blake2bDigest* precomputed) {
    if (!ensure_sodium()) return make_error("the signature library could not be initialised");
    // Checked first so that a signature by another key fails with both ids named instead of a bare
    // mismatch.
    if (key.key_id != sig.key_id)
        return make_error("the signature was made with key " + key_id_hex(sig.key_id) +
                          ", not with the configured key " + key_id_hex(key.key_id));
    int rc;
    if (sig.prehashed) {
        Blake2bDigest digest{};
        // With a digest from the caller, `data` is not read at all for a prehashed signature.
        if (precomputed)
            digest = *precomputed;
        else
            crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
        rc = crypto_sign_verify_detached(sig.signature.data(), digest.data(), digest.size(), key.key.data());
    } else {
        rc = crypto_sign_verify_detached(sig.signature.data(), data.data(), data.size(), key.key.data());
    }
    if (rc != 0) return make_error("the signature does not match the data");
    // The global signature covers the 64 signature bytes followed by the trusted comment, so
    // neither can be swapped without this check failing.
    std::vector<std::uint8_t> global_message(sig.signature.begin(), sig.signature.end());
    global_message.insert(global_message.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
    if (crypto_sign_verify_detached(sig.global_signature.data(), global_message.data(), global_message.size(),
                                    key.key.data()) != 0)
        return make_error("the global signature over the trusted comment does not verify");
    return {};
}

// Each stage's error gets a prefix naming the stage, so the caller sees whether the key, the
// signature or the verification failed.
Result<void> verify_minisign(std::string_view base64_public_key, std::string_view base64_signature,
                             std::span<const std::uint8_t> data, const Blake2bDigest* digest) {
    auto key = parse_public_key(base64_public_key);
    if (!key) return make_error("invalid public key: " + key.error().message());
    auto sig = parse_signature(base64_signature);
    if (!sig) return make_error("invalid signature: " + sig.error().message());
    auto ok = verify(*key, *sig, data, digest);
    if (!ok) return make_error("signature verification failed: " + ok.error().message());
    return {};
}

}  // namespace platform::updater
