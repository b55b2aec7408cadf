// The task runtime: the worker pools and posting to the main loop.
#include "platform/app/runtime.hpp"

#include <glib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "platform/base/gobject.hpp"
#include "platform/base/log.hpp"

namespace platform::detail {

namespace {

// Threads that take queued calls. A worker is started whenever a call finds none free, up to the
// pool's limit; below it no call ever waits behind another, above it calls wait their turn.
struct Pool {
    Pool(std::size_t limit, bool retires) : limit(limit), retires(retires) {}
    const std::size_t limit;
    const bool retires;  // a worker idle for a while ends, and a later call starts a new one
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> queue;
    std::size_t workers = 0;
    std::size_t idle = 0;  // workers waiting for a call
};

constexpr auto kIdleLife = std::chrono::seconds(30);

void worker(std::shared_ptr<Pool> pool) {
    std::unique_lock lock(pool->mutex);
    for (;;) {
        ++pool->idle;
        const auto has_work = [&] { return !pool->queue.empty(); };
        const bool woken =
            pool->retires ? pool->wake.wait_for(lock, kIdleLife, has_work) : (pool->wake.wait(lock, has_work), true);
        --pool->idle;
        if (!woken) break;
        std::function<void()> task = std::move(pool->queue.front());
        pool->queue.pop_front();
        lock.unlock();
        run_guarded("task", task);
        task = nullptr;  // what the task holds goes before the worker waits again
        lock.lock();
    }
    --pool->workers;
}

// Each worker holds its own reference, so a pool outlives static destruction at exit while a
// task may still be running. Never throws: it is called from C callbacks.
void submit(const std::shared_ptr<Pool>& pool, std::function<void()> fn) noexcept {
    std::lock_guard lock(pool->mutex);
    try {
        pool->queue.push_back(std::move(fn));
    } catch (const std::bad_alloc&) {
        log_line({"cannot queue a task: out of memory"});
        return;
    }
    if (pool->queue.size() <= pool->idle || pool->workers >= pool->limit) {
        pool->wake.notify_one();
        return;
    }
    try {
        std::thread(worker, pool).detach();
        ++pool->workers;
    } catch (const std::system_error& e) {
        // The call stays queued for the next worker that comes free or is started.
        log_line({"cannot start a task thread: ", e.what()});
    }
}

// Long tasks (update checks) may wait on the network for as long as it stays silent; each holds
// a thread and a socket meanwhile, so only a few run at once, whatever a page asks for.
std::shared_ptr<Pool> task_pool() {
    static const auto kInstance = std::make_shared<Pool>(kLongTasksAtOnce, true);
    return kInstance;
}

// The update download, apart from the long tasks so it never queues behind checks.
std::shared_ptr<Pool> transfer_pool() {
    static const auto kInstance = std::make_shared<Pool>(kTransfersAtOnce, true);
    return kInstance;
}

// The page's content: short jobs that only use the processor, on a few threads of their own so
// the page is answered whatever the network does.
std::shared_ptr<Pool> content_pool() {
    static const auto kInstance =
        std::make_shared<Pool>(std::clamp(std::thread::hardware_concurrency(), 2u, 4u), false);
    return kInstance;
}

std::atomic<std::thread::id> main_id{std::this_thread::get_id()};

gboolean on_posted(gpointer data) {
    auto* fn = static_cast<std::function<void()>*>(data);
    run_guarded("posted call", *fn);
    return G_SOURCE_REMOVE;
}

}  // namespace

void spawn_task(std::function<void()> fn) { submit(task_pool(), std::move(fn)); }

void spawn_transfer(std::function<void()> fn) { submit(transfer_pool(), std::move(fn)); }

void spawn_content_job(std::function<void()> fn) { submit(content_pool(), std::move(fn)); }

void post_to_main(std::function<void()> fn) {
    auto closure = std::make_unique<std::function<void()>>(std::move(fn));
    g_idle_add_full(G_PRIORITY_DEFAULT, on_posted, closure.release(), delete_user_data<std::function<void()>>);
}

void mark_main_thread() { main_id = std::this_thread::get_id(); }
bool on_main_thread() { return main_id.load() == std::this_thread::get_id(); }

void run_guarded(const char* what, const std::function<void()>& fn) noexcept {
    try {
        fn();
    } catch (const std::exception& e) {
        log_line({what, " failed: ", e.what()});
    } catch (...) {
        log_line({what, " failed with an unknown exception"});
    }
}

}  // namespace platform::detail
