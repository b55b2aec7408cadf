// Blake2bStream: BLAKE2b-512 over data fed in pieces, with libsodium.
#include "platform/updater/blake2b.hpp"

#include <sodium.h>

namespace platform::updater {

namespace {

// sodium_init answers 0 on first success, 1 when already initialised and -1 on failure, so both
// non-negative answers count.
bool ensure_sodium() { return sodium_init() >= 0; }

}  // namespace

struct Blake2bStream::State {
    crypto_generichash_state st;
};

Blake2bStream::Blake2bStream() : state_(std::make_unique<State>()) {
    ensure_sodium();
    // Unkeyed, with output length crypto_generichash_BYTES_MAX, 64 bytes, matching Blake2bDigest.
    crypto_generichash_init(&state_->st, nullptr, 0, crypto_generichash_BYTES_MAX);
}
Blake2bStream::~Blake2bStream() = default;
Blake2bStream::Blake2bStream(Blake2bStream&&) noexcept = default;
Blake2bStream& Blake2bStream::operator=(Blake2bStream&&) noexcept = default;

void Blake2bStream::update(std::span<const std::uint8_t> data) {
    crypto_generichash_update(&state_->st, data.data(), data.size());
}

// Finalises the state; a moved-from stream holds no state to feed or finish.
Blake2bDigest Blake2bStream::finish() {
    Blake2bDigest out{};
    crypto_generichash_final(&state_->st, out.data(), out.size());
    return out;
}

}  // namespace platform::updater
