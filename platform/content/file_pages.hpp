#pragma once
// Giving back the resident pages of a read-only file mapping once they have been read.

#include <cstdint>
#include <span>

namespace platform {

// Drops from the process the pages wholly inside `bytes`, which must lie in a read-only private
// mapping of a file: such a page is never written, so the next read fetches it again from the
// file (from the page cache, as a rule). Pages shared with bytes outside the range stay. A
// mapping the system will not advise keeps its pages: only memory is lost, never content.
void give_back_file_pages(std::span<const std::uint8_t> bytes) noexcept;

}  // namespace platform
