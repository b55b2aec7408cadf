// Answers the pages' requests under the content scheme from the application's content.

#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <memory>

#include "platform/app/app_impl.hpp"
#include "platform/app/scheme_handlers.hpp"
#include "platform/app/runtime.hpp"
#include "platform/content/heap_tuning.hpp"
#include "platform/content/serve.hpp"

namespace platform::detail {

namespace {

// How long no answer may have been released before the heap gives their pages back: a page
// asks for its content in bursts, and within one the freed pages serve the next decoding.
constexpr gint64 kHeapQuietMs = 500;

std::atomic<gint64> last_release_us{0};
std::atomic<bool> release_pending{false};

gboolean on_heap_quiet(gpointer) {
    const gint64 quiet_ms = (g_get_monotonic_time() - last_release_us.load()) / 1000;
    if (quiet_ms < kHeapQuietMs) {
        g_timeout_add(guint(kHeapQuietMs - quiet_ms), on_heap_quiet, nullptr);
        return G_SOURCE_REMOVE;
    }
    release_pending.store(false);
    return_freed_heap();
    return G_SOURCE_REMOVE;
}

// WebKit is done with an answer: its block goes, and so, once the burst is over, its pages.
void free_block(gpointer block) {
    std::free(block);
    last_release_us.store(g_get_monotonic_time());
    if (!release_pending.exchange(true)) g_timeout_add(guint(kHeapQuietMs), on_heap_quiet, nullptr);
}

void finish(WebKitURISchemeRequest* request, ServedAsset& served) {
    // The stream reads the decoded block itself; GLib frees it once WebKit is done with it.
    const gsize size = served.body.size();
    std::uint8_t* block = served.body.release();
    GBytesPtr bytes(g_bytes_new_with_free_func(block, size, free_block, block));
    const char* type = served.content_type.data();
    // Fetch reads the type from the headers (streaming WebAssembly compilation insists on it).
    finish_request(request, served.status, type, {{"Content-Type", type}}, std::move(bytes));
}

// One request on its way to a worker and back, in a single allocation: the worker fills
// `served`, the main thread answers with it and drops the references.
struct AssetJob {
    GRef<WebKitURISchemeRequest> request;
    std::shared_ptr<App::Impl> app;
    std::string key;
    ServedAsset served;
};

gboolean on_job_done(gpointer data) {
    auto* job = static_cast<AssetJob*>(data);
    finish(job->request.get(), job->served);
    return G_SOURCE_REMOVE;
}

// An answer whatever went wrong, so the request is never left open.
void fail_job(AssetJob* job, const char* what) noexcept {
    job->served = ServedAsset{500, {}, "text/plain", {}};
    try {
        job->served.body = ContentBytes(std::string("cannot serve: ") + what);
    } catch (...) {
        // out of memory: the status alone tells it
    }
}

void serve_job(AssetJob* job) noexcept {
    try {
        job->served = serve_key(*job->app->context.assets, std::move(job->key));
    } catch (const std::exception& e) {
        fail_job(job, e.what());
    } catch (...) {
        fail_job(job, "unknown error");
    }
    g_idle_add_full(G_PRIORITY_DEFAULT, on_job_done, job, delete_user_data<AssetJob>);
}

}  // namespace

void on_asset_request(WebKitURISchemeRequest* request, gpointer data) {
    auto app = static_cast<SchemeData*>(data)->app.lock();
    if (!app || !app->context.assets) {
        ServedAsset none{500, {}, "text/plain", ContentBytes(std::string_view("no content"))};
        finish(request, none);
        return;
    }
    auto job = std::make_unique<AssetJob>();
    job->request = GRef<WebKitURISchemeRequest>::retain(request);
    job->app = std::move(app);
    // Any host under the content scheme is the same content, so no origin is named: the
    // authority, whatever it is, is removed. The key is cheap to make here; the lookup and its
    // decompression run beside the main thread.
    job->key = request_key(webkit_uri_scheme_request_get_uri(request), {});
    AssetJob* raw = job.get();
    spawn_content_job([raw] { serve_job(raw); });  // a pointer fits the job without an allocation
    (void)job.release();                           // from here on the idle source owns it
}

}  // namespace platform::detail
