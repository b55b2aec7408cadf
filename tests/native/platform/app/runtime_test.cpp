// The task runtime's two kinds of worker: long tasks that may block, and the jobs that serve the
// page's content.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "tests/native/platform/app/harness.hpp"
#include "platform/app/runtime.hpp"

namespace {

using apptest::Gate;
using platform::detail::spawn_content_job;
using platform::detail::spawn_task;

// Far more than the worker threads of any fixed pool the runtime would start.
constexpr int kBlocked = 24;

TEST(TaskRuntime, BlockedLongTasksAllRunAtOnceAndLeaveTheContentJobsFree) {
    auto held = std::make_shared<Gate>();
    for (int i = 0; i < kBlocked; ++i) spawn_task([held] { held->pass(); });
    EXPECT_TRUE(held->await_waiting(kBlocked)) << "only " << held->waiting() << " long tasks started";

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
    EXPECT_EQ(held->passed(), 0);

    // A long task spawned now does not queue behind the blocked ones either.
    auto late = std::make_shared<Gate>();
    late->open();
    spawn_task([late] { late->pass(); });
    EXPECT_TRUE(late->await_passed(1)) << "a long task waited behind blocked ones";

    held->open();
    EXPECT_TRUE(held->await_passed(kBlocked));
}

TEST(TaskRuntime, WorkersLeftFreeTakeTheNextTasks) {
    // Bursts one after another: each finds the workers of the last one free, or still finishing,
    // and every task of it still runs at once.
    for (int round = 0; round < 3; ++round) {
        auto gate = std::make_shared<Gate>();
        for (int i = 0; i < kBlocked; ++i) spawn_task([gate] { gate->pass(); });
        ASSERT_TRUE(gate->await_waiting(kBlocked)) << "round " << round << ": " << gate->waiting() << " started";
        gate->open();
        ASSERT_TRUE(gate->await_passed(kBlocked)) << "round " << round;
    }
}

}  // namespace
