#pragma once
// The task runtime: a small pool of worker threads and posting to the main loop.

#include <functional>

namespace platform::detail {

// Runs `fn` on one of the pool's threads. The pool lives until the process ends; its tasks are
// never awaited.
void spawn_task(std::function<void()> fn);

// Runs `fn` later on the thread that iterates the default main context. Thread-safe.
void post_to_main(std::function<void()> fn);

// The thread that runs (or last ran) the application's loop.
void mark_main_thread();
bool on_main_thread();

// Runs `fn`, reporting an escaping exception on stderr under `what` instead of letting it
// cross a C callback.
void run_guarded(const char* what, const std::function<void()>& fn) noexcept;

}  // namespace platform::detail
