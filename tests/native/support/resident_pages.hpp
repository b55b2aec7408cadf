#pragma once
// Which pages of a range of this process's memory are resident, read from /proc/self/pagemap.

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace content_test {

inline std::size_t page_size() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

// How many of the pages wholly inside [data, data + size) are in this process's memory now.
inline std::size_t resident_whole_pages(const void* data, std::size_t size) {
    const std::size_t page = page_size();
    const auto from = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (from + page - 1) / page;
    const std::uintptr_t last = (from + size) / page;  // one past
    const int fd = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot read /proc/self/pagemap");
    std::size_t resident = 0;
    for (std::uintptr_t p = first; p < last; ++p) {
        std::uint64_t entry = 0;
        if (pread(fd, &entry, sizeof entry, static_cast<off_t>(p * sizeof entry)) != sizeof entry) {
            close(fd);
            throw std::runtime_error("short read of /proc/self/pagemap");
        }
        if (entry >> 63) ++resident;  // bit 63: present in memory
    }
    close(fd);
    return resident;
}

}  // namespace content_test
