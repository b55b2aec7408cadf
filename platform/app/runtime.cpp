#include "platform/app/runtime.hpp"

#include <glib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/base/log.hpp"

namespace platform::detail {

namespace {

struct Pool {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> queue;
};

void worker(std::shared_ptr<Pool> pool) {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(pool->mutex);
            pool->wake.wait(lock, [&] { return !pool->queue.empty(); });
            task = std::move(pool->queue.front());
            pool->queue.pop_front();
        }
        run_guarded("task", task);
    }
}

// Each worker holds its own reference, so the pool outlives static destruction at exit while a
// task may still be running.
std::shared_ptr<Pool> pool() {
    static std::shared_ptr<Pool> instance = [] {
        auto p = std::make_shared<Pool>();
        const unsigned n = std::clamp(std::thread::hardware_concurrency(), 2u, 4u);
        for (unsigned i = 0; i < n; ++i) std::thread(worker, p).detach();
        return p;
    }();
    return instance;
}

std::atomic<std::thread::id> main_id{std::this_thread::get_id()};

gboolean run_posted(gpointer data) {
    auto* fn = static_cast<std::function<void()>*>(data);
    run_guarded("posted call", *fn);
    return G_SOURCE_REMOVE;
}

void drop_posted(gpointer data) {
    std::unique_ptr<std::function<void()>> owned(static_cast<std::function<void()>*>(data));
}

}  // namespace

void spawn_task(std::function<void()> fn) {
    auto p = pool();
    {
        std::lock_guard lock(p->mutex);
        p->queue.push_back(std::move(fn));
    }
    p->wake.notify_one();
}

void post_to_main(std::function<void()> fn) {
    auto closure = std::make_unique<std::function<void()>>(std::move(fn));
    g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, closure.release(), drop_posted);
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
