// Fd, the owner of a file descriptor, and the one loop that writes a whole buffer.
#include "platform/base/fd.hpp"

#include <unistd.h>

#include <cerrno>

namespace platform {

// The new descriptor is stored before the old one is closed, and errno is restored, so a
// destructor or move assignment never changes the caller's errno.
void Fd::reset(int fd) noexcept {
    const int saved = errno;
    if (const int old = std::exchange(fd_, fd); old >= 0) ::close(old);
    errno = saved;
}

int Fd::close() noexcept {
    // The field is cleared before closing, so a failed close is not retried; a second call finds
    // -1 and returns 0.
    const int fd = std::exchange(fd_, -1);
    return fd < 0 ? 0 : ::close(fd);
}

int write_all(int fd, std::string_view bytes) noexcept {
    const int saved = errno;
    const char* data = bytes.data();
    std::size_t size = bytes.size();
    int failure = 0;
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that took nothing would repeat forever, so it ends the loop as ENOSPC.
            failure = n < 0 ? errno : ENOSPC;
            break;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    errno = saved;
    return failure;
}

int write_all(int fd, std::span<const std::uint8_t> bytes) noexcept {
    return write_all(fd, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace platform
