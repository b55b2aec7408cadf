// Reading this process's arguments from /proc/self/cmdline.
#include "platform/base/command_line.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/fd.hpp"

namespace platform {

std::vector<std::string> split_command_line(std::string_view raw) {
    std::vector<std::string> args;
    while (!raw.empty()) {
        const std::size_t end = raw.find('\0');
        args.emplace_back(raw.substr(0, end));
        if (end == std::string_view::npos) break;
        raw.remove_prefix(end + 1);
    }
    return args;
}

std::vector<std::string> own_command_line() {
    // A file of /proc shows no size beforehand; it is read until its end.
    const Fd fd(::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC));
    if (!fd) return {};
    std::string raw;
    char buf[4096];
    while (true) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return {};
        if (n == 0) break;
        raw.append(buf, static_cast<std::size_t>(n));
    }
    return split_command_line(raw);
}

}  // namespace platform
