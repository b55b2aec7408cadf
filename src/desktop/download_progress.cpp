// Progress bookkeeping of one update download.
#include "src/desktop/download_progress.hpp"

namespace tesmor {

// Counts every chunk, reported or not. A report needs 250 ms since the last one or the start, so
// chunks at 100 and 300 ms yield one report, at 300. An unknown total is sent as 0.
std::optional<DownloadProgress::Report> DownloadProgress::on_chunk(std::uint64_t length,
                                                                   std::optional<std::uint64_t> expected_total,
                                                                   Clock::time_point now) {
    received_ += length;
    if (now - last_report_ < std::chrono::milliseconds(250)) return std::nullopt;
    last_report_ = now;
    return Report{received_, expected_total.value_or(0)};
}

}  // namespace tesmor
