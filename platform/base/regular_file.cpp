// Reading a small file from outside whole, with a bound on its size.
#include "platform/base/regular_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/fd.hpp"

namespace platform {

std::optional<std::string> read_regular_file(const std::string& path, std::size_t max_bytes) {
    const Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) return std::nullopt;
    struct stat st {};
    std::string bytes;
    bool ok = ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && std::size_t(st.st_size) <= max_bytes;
    if (ok) {
        // One byte more than allowed tells a file that has grown since fstat.
        bytes.resize(max_bytes + 1);
        std::size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) ok = false;
            if (n <= 0) break;
            got += std::size_t(n);
        }
        bytes.resize(got);
        ok = ok && got <= max_bytes;
    }
    if (!ok) return std::nullopt;
    return bytes;
}

}  // namespace platform
