#pragma once
// The task runtime: a few worker threads for long tasks, a lane for the update download, a few
// others for serving content, and posting to the main loop.

#include <cstddef>
#include <functional>

namespace platform::detail {

// Long tasks running at once; the rest wait their turn in the order they came.
constexpr std::size_t kLongTasksAtOnce = 4;
// Transfers running at once: the download, and a second one that may start before the first
// has reported.
constexpr std::size_t kTransfersAtOnce = 2;

// Runs `fn` on a worker thread, at once while fewer than kLongTasksAtOnce long tasks run, else
// when one of them ends: `fn` may block for as long as it likes, but each one that does keeps
// the next queued task waiting. Tasks are never awaited.
void spawn_task(std::function<void()> fn);

// Runs `fn` like spawn_task, on workers of its own (up to kTransfersAtOnce), so a transfer the
// player waits on never waits behind queued long tasks.
void spawn_transfer(std::function<void()> fn);

// Runs `fn` on one of a few threads kept for answering the pages' content requests, which no
// long task can take. `fn` must not block on anything but the processor and memory.
void spawn_content_job(std::function<void()> fn);

// Runs `fn` later on the thread that iterates the default main context. Thread-safe.
void post_to_main(std::function<void()> fn);

// The thread that runs (or last ran) the application's loop.
void mark_main_thread();
bool on_main_thread();

// Runs `fn`, reporting an escaping exception on stderr under `what` instead of letting it
// cross a C callback.
void run_guarded(const char* what, const std::function<void()>& fn) noexcept;

}  // namespace platform::detail
