#pragma once
// ContentBytes: a file's bytes in one owned block from malloc.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

namespace platform {

// A file's bytes in one block from malloc, owned. The block grows with realloc, which moves a
// large block by remapping its pages rather than copying it, and can be handed whole to a
// consumer that frees it with std::free (a GBytes of the web view's response), without a copy.
class ContentBytes {
public:
    ContentBytes() = default;
    // A copy of `bytes`; throws std::bad_alloc as a container would.
    explicit ContentBytes(std::span<const std::uint8_t> bytes);
    explicit ContentBytes(std::string_view text);
    ContentBytes(ContentBytes&& other) noexcept
        : block_(std::move(other.block_)), size_(std::exchange(other.size_, 0)) {}
    ContentBytes& operator=(ContentBytes&& other) noexcept {
        block_ = std::move(other.block_);
        size_ = std::exchange(other.size_, 0);
        return *this;
    }

    const std::uint8_t* data() const noexcept { return block_.get(); }
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    const std::uint8_t* begin() const noexcept { return data(); }
    const std::uint8_t* end() const noexcept { return data() + size_; }
    std::span<const std::uint8_t> bytes() const noexcept { return {data(), size_}; }
    std::string_view text() const noexcept { return {reinterpret_cast<const char*>(data()), size_}; }

    // Gives the block up; whoever takes it frees it with std::free. Null when empty.
    std::uint8_t* release() noexcept {
        size_ = 0;
        return block_.release();
    }

    friend bool operator==(const ContentBytes& a, std::span<const std::uint8_t> b) noexcept {
        return std::ranges::equal(a.bytes(), b);
    }
    friend bool operator==(const ContentBytes& a, const ContentBytes& b) noexcept {
        return std::ranges::equal(a.bytes(), b.bytes());
    }

private:
    struct Free {
        void operator()(std::uint8_t* p) const noexcept { std::free(p); }
    };
    ContentBytes(std::uint8_t* block, std::size_t size) noexcept : block_(block), size_(size) {}
    friend std::optional<ContentBytes> brotli_decompress(std::span<const std::uint8_t> stored);

    std::unique_ptr<std::uint8_t, Free> block_;
    std::size_t size_ = 0;
};

}  // namespace platform
