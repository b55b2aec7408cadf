// Minisign keys and signatures. The first byte picks what the rest is:
//   'k' / 'K'  a public key, base64-encoded / as the .pub text
//   's' / 'S'  a signature, base64-encoded / as the .minisig text
//   'v' / 'd'  base64 signature, "\n", data: verified against a fixed key, the digest computed
//              by verify itself / handed in from a streamed BLAKE2b
// What parses survives encoding and parsing again; and against the fixed key only the two
// signatures the real minisign made over the fixed data verify, nothing else.

#include <sodium.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.hpp"
#include "platform/updater/blake2b.hpp"
#include "platform/updater/minisign.hpp"

namespace {

using namespace platform::updater;

// Made with `minisign -G -W`, then `minisign -S` (prehashed, "ED") and `minisign -S -l`
// (legacy, "Ed") over kSignedData; the secret key was thrown away.
constexpr std::string_view kPublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgQTQxMTY3RDQwMjA4RTA2MQpSV1JoNEFnQzFHY1JwSVIwUWxqdmFGUzhm"
    "Zi9YTjhMQ05ZZEFwa3NTQjc0bnJyUVVsM3RHQnJCeAo=";
constexpr std::string_view kSignedData = "tesmor update package\n";
constexpr std::string_view kPrehashedSignature =
    "dW50cnVzdGVkIGNvbW1lbnQ6IHNpZ25hdHVyZSBmcm9tIG1pbmlzaWduIHNlY3JldCBrZXkKUlVSaDRBZ0MxR2NScE96WFY4WVFuT3hCT0hy"
    "ZnpraEJQVFlmZDZpeDh3WmtFZEIzL0tsL0M1ZFVwV1Bnc3ZuVFBwT05NaHB1dDd0cW50cVR3cUMvdlNVUHNUQTdPSTJOSGdFPQp0cnVzdGVk"
    "IGNvbW1lbnQ6IGZ1enogZml4dHVyZSBwcmVoYXNoZWQKek0yeDhDSDBmM0FacFM4blA2UWx6bFRPQ1JMOFdyU2JFSmlNYTh5YUp4QWpNMk53"
    "YURENDRHTGtwVVNSV3d0V2xKNk1Ec3g0dVUvOTYxR214TWtpQXc9PQo=";
constexpr std::string_view kLegacySignature =
    "dW50cnVzdGVkIGNvbW1lbnQ6IHNpZ25hdHVyZSBmcm9tIG1pbmlzaWduIHNlY3JldCBrZXkKUldSaDRBZ0MxR2NScENqSUNPSGExNVNZaUJu"
    "eGIvZGVydUp2LzRjT2o2UE9Rejc2NVEwdFVvb004Wno1SW1XbWhEUlV0WFhQNHQvRGlOSlVNeGNpTzNCcFNTWlZDUklIencwPQp0cnVzdGVk"
    "IGNvbW1lbnQ6IGZ1enogZml4dHVyZSBsZWdhY3kKRExHb1FaUEFibFd5UHVXbk1tSnp2M1g2NEQ0Q04zUHh0RVBrTEU1THNNL1VRSzZwMXFD"
    "YjE0Rm9xZC9SdlRhZHY4MlBOTWJoZmIwLzMwRWNDTzdpQXc9PQo=";

std::string base64(std::span<const std::uint8_t> bytes) {
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}
std::string base64(std::string_view text) {
    return base64(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

template <std::size_t... N>
std::vector<std::uint8_t> concat(const std::array<std::uint8_t, N>&... parts) {
    std::vector<std::uint8_t> out;
    (out.insert(out.end(), parts.begin(), parts.end()), ...);
    return out;
}

bool same(const MinisignSignature& a, const MinisignSignature& b) {
    return a.prehashed == b.prehashed && a.key_id == b.key_id && a.signature == b.signature &&
           a.trusted_comment == b.trusted_comment && a.global_signature == b.global_signature;
}

void check_key(const platform::Result<MinisignPublicKey>& key) {
    if (!key) {
        FUZZ_CHECK(!key.error().message().empty());
        return;
    }
    FUZZ_CHECK(key_id_hex(key->key_id).size() == 16);
    const std::array<std::uint8_t, 2> tag{'E', 'd'};
    const std::string text = "untrusted comment: minisign public key " + key_id_hex(key->key_id) + "\n" +
                             base64(concat(tag, key->key_id, key->key)) + "\n";
    const auto again = parse_public_key(base64(text));
    FUZZ_CHECK(again.ok() && again->key_id == key->key_id && again->key == key->key);
}

void check_signature(const platform::Result<MinisignSignature>& sig) {
    if (!sig) {
        FUZZ_CHECK(!sig.error().message().empty());
        return;
    }
    // The trusted comment is the rest of one line.
    FUZZ_CHECK(sig->trusted_comment.find('\n') == std::string::npos);
    const std::array<std::uint8_t, 2> tag{'E', static_cast<std::uint8_t>(sig->prehashed ? 'D' : 'd')};
    const std::string text = "untrusted comment: again\n" + base64(concat(tag, sig->key_id, sig->signature)) +
                             "\ntrusted comment: " + sig->trusted_comment + "\n" + base64(sig->global_signature) + "\n";
    const auto again = parse_signature(base64(text));
    // A comment ending in "\r" loses it to the line-ending rule, so compare without it.
    if (!sig->trusted_comment.ends_with('\r')) FUZZ_CHECK(again.ok() && same(*again, *sig));
}

void check_verify(std::string_view rest, bool digest_given) {
    const std::size_t nl = rest.find('\n');
    const std::string_view sig_text = rest.substr(0, nl);
    const std::string_view data = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());

    Blake2bDigest digest{};
    if (digest_given) {
        Blake2bStream stream;
        // In two pieces, so that a streamed digest must equal the one-shot one.
        stream.update(bytes.first(bytes.size() / 2));
        stream.update(bytes.subspan(bytes.size() / 2));
        digest = stream.finish();
    }
    const auto verified = verify_minisign(kPublicKey, sig_text, bytes, digest_given ? &digest : nullptr);
    if (!verified) {
        FUZZ_CHECK(!verified.error().message().empty());
        return;
    }
    FUZZ_CHECK(data == kSignedData);
    const auto sig = parse_signature(sig_text);
    FUZZ_CHECK(sig.ok());
    FUZZ_CHECK(same(*sig, *parse_signature(kPrehashedSignature)) || same(*sig, *parse_signature(kLegacySignature)));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The fixture must hold, or every "never verifies" result below means nothing.
    const std::span signed_bytes(reinterpret_cast<const std::uint8_t*>(kSignedData.data()), kSignedData.size());
    FUZZ_CHECK(verify_minisign(kPublicKey, kPrehashedSignature, signed_bytes).ok());
    FUZZ_CHECK(verify_minisign(kPublicKey, kLegacySignature, signed_bytes).ok());
    FUZZ_CHECK(!verify_minisign(kPublicKey, kLegacySignature, signed_bytes.first(signed_bytes.size() - 1)).ok());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0]) {
        case 'k':
            check_key(parse_public_key(rest));
            break;
        case 'K':
            check_key(parse_public_key_text(rest));
            break;
        case 's':
            check_signature(parse_signature(rest));
            break;
        case 'S':
            check_signature(parse_signature_text(rest));
            break;
        case 'v':
            check_verify(rest, false);
            break;
        case 'd':
            check_verify(rest, true);
            break;
        default:
            break;
    }
    return 0;
}
