// The task runtime's three kinds of worker: long tasks that may block, a few at a time; the
// transfers beside them; and the jobs that serve the page's content.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "tests/native/platform/app/harness.hpp"
#include "platform/app/runtime.hpp"

namespace {

using apptest::Gate;
using platform::detail::spawn_content_job;
using platform::detail::spawn_task;
using platform::detail::spawn_transfer;

constexpr int kAtOnce = static_cast<int>(platform::detail::kLongTasksAtOnce);
// Far more than the long tasks that run at once.
constexpr int kBlocked = 24;

TEST(TaskRuntime, AFewLongTasksRunTheRestWaitAndContentJobsAndTransfersGoOn) {
    auto held = std::make_shared<Gate>();
    for (int i = 0; i < kBlocked; ++i) spawn_task([held] { held->pass(); });
    EXPECT_TRUE(held->await_waiting(kAtOnce)) << "only " << held->waiting() << " long tasks started";

    // Content jobs, throwing ones among them, all run while every long task is blocked.
    auto through = std::make_shared<Gate>();
    through->open();
    constexpr int kJobs = 32;
    for (int i = 0; i < kJobs; ++i) {
        spawn_content_job([through, i] {
            through->pass();
            if (i % 2 == 0) throw std::runtime_error("content job failure");
        });
    }
    EXPECT_TRUE(through->await_passed(kJobs)) << "only " << through->passed() << " content jobs ran";

    // A transfer does not queue behind the waiting long tasks.
    auto transfer = std::make_shared<Gate>();
    transfer->open();
    spawn_transfer([transfer] { transfer->pass(); });
    EXPECT_TRUE(transfer->await_passed(1)) << "a transfer waited behind long tasks";

    // The rest of the long tasks waited their turn all along.
    EXPECT_EQ(held->waiting(), kAtOnce) << "more long tasks ran at once than allowed";
    EXPECT_EQ(held->passed(), 0);
    held->open();
    EXPECT_TRUE(held->await_passed(kBlocked)) << "only " << held->passed() << " long tasks got their turn";
}

TEST(TaskRuntime, WorkersLeftFreeTakeTheNextTasks) {
    // Bursts one after another: each finds the workers of the last one free, or still finishing,
    // and every task of it, queued ones too, runs.
    for (int round = 0; round < 3; ++round) {
        auto gate = std::make_shared<Gate>();
        for (int i = 0; i < kBlocked; ++i) spawn_task([gate] { gate->pass(); });
        ASSERT_TRUE(gate->await_waiting(kAtOnce)) << "round " << round << ": " << gate->waiting() << " started";
        gate->open();
        ASSERT_TRUE(gate->await_passed(kBlocked)) << "round " << round;
    }
}

}  // namespace
