#pragma once
// Fd: the one owner of a file descriptor, and writing all of a buffer to a descriptor.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

namespace platform {

// Closes its descriptor once, when it goes or is reset, on every path out of its scope; close()
// closes it early for a caller that must know whether the close succeeded (a file just written).
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    Fd& operator=(Fd&& o) noexcept {
        reset(std::exchange(o.fd_, -1));
        return *this;
    }
    ~Fd() { reset(); }

    void reset(int fd = -1) noexcept;
    // 0, or -1 with errno set when the close failed; a later close does nothing.
    int close() noexcept;
    // The descriptor goes to a caller that closes it.
    [[nodiscard]] int release() noexcept { return std::exchange(fd_, -1); }
    int get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Writes every byte, going on after a short write or an interrupted one. 0 when all went out,
// else the errno of the failure (ENOSPC for a write that took nothing); errno is left as it was.
int write_all(int fd, std::span<const std::uint8_t> bytes) noexcept;
int write_all(int fd, std::string_view bytes) noexcept;

}  // namespace platform
