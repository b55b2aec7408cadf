#pragma once
// Progress bookkeeping of one update download: how often the page hears of it.

#include <chrono>
#include <cstdint>
#include <optional>

namespace tesmor {

// Progress bookkeeping of one download: a report at most every 250 ms on the monotonic clock.
class DownloadProgress {
public:
    using Clock = std::chrono::steady_clock;
    struct Report {
        std::uint64_t downloaded;
        std::uint64_t total;
    };

    explicit DownloadProgress(Clock::time_point start) : last_report_(start) {}

    // Counts one chunk; gives the report to publish, if one is due.
    std::optional<Report> on_chunk(std::uint64_t length, std::optional<std::uint64_t> expected_total,
                                   Clock::time_point now);
    std::uint64_t received() const { return received_; }

private:
    std::uint64_t received_ = 0;
    Clock::time_point last_report_;
};

}  // namespace tesmor
