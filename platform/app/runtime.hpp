#pragma once
// The task runtime: worker threads for long tasks, a few others for serving content, and
// posting to the main loop.

#include <functional>

namespace platform::detail {

// Runs `fn` on a worker thread of its own or on one left free by an earlier task, never behind
// another task: `fn` may block for as long as it likes. The workers live until the process ends;
// their tasks are never awaited.
void spawn_task(std::function<void()> fn);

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
