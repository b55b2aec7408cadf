#include "platform/base/log.hpp"

#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>

namespace platform {

namespace {

// One write(2) is whole on a pipe only up to PIPE_BUF bytes, and a terminal or file may take a
// long line in parts: the lock keeps the parts of one line together within this process.
std::mutex log_lock;

void write_all(std::string_view bytes) noexcept {
    const char* data = bytes.data();
    std::size_t size = bytes.size();
    while (size > 0) {
        const ssize_t n = ::write(STDERR_FILENO, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

}  // namespace

void log_line(std::initializer_list<std::string_view> parts) noexcept {
    const int saved_errno = errno;
    std::string whole;
    try {
        std::size_t size = 1;
        for (const auto part : parts) size += part.size();
        whole.reserve(size);
        for (const auto part : parts) whole.append(part);
        whole.push_back('\n');
    } catch (...) {
        whole.clear();  // no memory for the joined line: its parts go out one by one
    }
    std::unique_lock<std::mutex> hold(log_lock, std::defer_lock);
    try {
        hold.lock();
    } catch (...) {
        // The lock cannot be taken: the line goes out unguarded rather than not at all.
    }
    if (!whole.empty()) {
        write_all(whole);
    } else {
        for (const auto part : parts) write_all(part);
        write_all("\n");
    }
    errno = saved_errno;
}

void log_line(std::string_view line) noexcept { log_line({line}); }

}  // namespace platform
