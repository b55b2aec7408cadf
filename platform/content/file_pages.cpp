// Giving back the resident pages of a read-only file mapping once they have been read.
#include "platform/content/file_pages.hpp"

#include <sys/mman.h>
#include <unistd.h>

namespace platform {

void give_back_file_pages(std::span<const std::uint8_t> bytes) noexcept {
    static const auto kPage = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto from = reinterpret_cast<std::uintptr_t>(bytes.data());
    const std::uintptr_t begin = (from + kPage - 1) & ~(kPage - 1);
    const std::uintptr_t end = (from + bytes.size()) & ~(kPage - 1);
    if (end <= begin) return;
    // MADV_DONTNEED leaves the page cache alone, so reading the range again costs minor faults.
    (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

}  // namespace platform
