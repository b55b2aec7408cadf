// Download progress: at most one report per 250 ms on the monotonic clock.
#include <gtest/gtest.h>

#include "src/desktop/download_progress.hpp"

namespace tesmor {
namespace {

using namespace std::chrono_literals;

TEST(DownloadProgress, Throttle) {
    // Every chunk time below is an offset from t0, so the table reads as milliseconds since the
    // tracker started.
    const auto t0 = DownloadProgress::Clock::time_point{} + 10s;
    DownloadProgress p(t0);
    struct Chunk {
        std::chrono::milliseconds at;
        std::uint64_t length;
        std::optional<std::uint64_t> total;
        std::optional<std::pair<std::uint64_t, std::uint64_t>> report;
    };
    // Trace: chunks at 0, 249 and 250 ms add up to 30 bytes, and only the 250 ms chunk reports
    // them. The next report needs another 250 ms, so 300 and 499 stay silent and 500 reports 60.
    // An unknown total reports as 0, and 2100 is only 100 ms after the 2000 report.
    const Chunk chunks[] = {
        {0ms, 10, 100, std::nullopt},
        {249ms, 10, 100, std::nullopt},
        {250ms, 10, 100, std::pair{30, 100}},
        {300ms, 10, 100, std::nullopt},
        {499ms, 10, 100, std::nullopt},
        {500ms, 10, 100, std::pair{60, 100}},
        {2000ms, 5, std::nullopt, std::pair{65, 0}},
        {2100ms, 5, std::nullopt, std::nullopt},
    };
    for (const auto& c : chunks) {
        const auto r = p.on_chunk(c.length, c.total, t0 + c.at);
        const auto got = r ? std::optional(std::pair{r->downloaded, r->total}) : std::nullopt;
        EXPECT_EQ(got, c.report) << c.at.count() << " ms";
    }
    EXPECT_EQ(p.received(), 70u);
}

TEST(DownloadProgress, FastDownloadReportsNothing) {
    const auto t0 = DownloadProgress::Clock::now();
    DownloadProgress p(t0);
    // 1000 chunks 200 µs apart span 199.8 ms, under the 250 ms gap, so none is reported while all
    // 1024000 bytes are still counted.
    for (int i = 0; i < 1000; ++i) EXPECT_FALSE(p.on_chunk(1024, 1024000, t0 + std::chrono::microseconds(i * 200)));
    EXPECT_EQ(p.received(), 1024000u);
}

}  // namespace
}  // namespace tesmor
