#pragma once
// Blake2bStream: BLAKE2b-512 of data fed in pieces.

#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace platform::updater {

using Blake2bDigest = std::array<std::uint8_t, 64>;

// BLAKE2b-512 of data fed in pieces, so that a prehashed ("ED") signature can be checked
// without a second pass over a large package.
class Blake2bStream {
public:
    Blake2bStream();
    ~Blake2bStream();
    Blake2bStream(Blake2bStream&&) noexcept;
    Blake2bStream& operator=(Blake2bStream&&) noexcept;
    void update(std::span<const std::uint8_t> data);
    Blake2bDigest finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace platform::updater
