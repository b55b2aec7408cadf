// Running a real application with real windows inside a test.
#include "tests/native/platform/app/harness.hpp"

#include <gtest/gtest.h>
#include <glib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>

#include "page_scripts.hpp"
#include "platform/app/native.hpp"
#include "platform/base/gobject.hpp"
#include "tests/native/support/temp_dir.hpp"

namespace apptest {

using platform::Json;

// Exact lookup by key, with no normalising of the path. The result is made from a view of the
// stored string.
std::optional<platform::ContentBytes> MemoryContent::get(std::string_view key) const {
    const auto it = files_.find(std::string(key));
    if (it == files_.end()) return std::nullopt;
    return platform::ContentBytes(std::string_view(it->second));
}

void MemoryContent::iterate(const std::function<void(std::string_view, std::span<const std::uint8_t>)>& fn) const {
    for (const auto& [key, bytes] : files_)
        fn(key, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

namespace {

// Web data and stores go to a directory of the test run, never to the user's own.
class PrivateDirs : public ::testing::Environment {
public:
    // Each XDG data, cache and config directory is redirected into one temporary root before any
    // test runs. Each subdirectory is created with mode 0700, so web data and stores land there.
    void SetUp() override {
        const std::string& root = root_.emplace("apptest").path();
        g_setenv("XDG_DATA_HOME", (root + "/data").c_str(), TRUE);
        g_setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), TRUE);
        g_setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), TRUE);
        for (const char* sub : {"/data", "/cache", "/config"}) g_mkdir_with_parents((root + sub).c_str(), 0700);
    }
    // Dropping the TempDir ends the run's use of that root.
    void TearDown() override { root_.reset(); }

private:
    std::optional<test_support::TempDir> root_;
};

// Registering during static initialisation makes the environment apply to every test in the
// binary. gtest takes ownership, hence the release().
[[maybe_unused]] auto* const private_dirs =
    ::testing::AddGlobalTestEnvironment(std::make_unique<PrivateDirs>().release());  // gtest owns it

int next_app = 0;

}  // namespace

// Builds a small context for tests. The identifier gets a fresh number on each call: the first
// call gives "org.example.fixture1", the next "org.example.fixture2". The grant covers the event,
// process and store commands for local pages of window "main" only, which matches the three page
// scripts loaded.
platform::Context make_context(std::map<std::string, std::string> files) {
    platform::Context c;
    c.config.product_name = "Fixture";
    c.config.version = "1.2.3";
    c.config.identifier = "org.example.fixture" + std::to_string(++next_app);
    c.config.content_scheme = "tesmor";
    c.assets = std::make_unique<MemoryContent>(std::move(files));
    c.page_scripts = {std::string(platform::page_scripts::core_js), std::string(platform::page_scripts::process_js),
                      std::string(platform::page_scripts::store_js)};
    const platform::GrantEntry main_only{true, "", {"main"}, {}, std::nullopt};
    for (const char* cmd :
         {"plugin:event|listen", "plugin:event|unlisten", "plugin:event|emit", "plugin:event|emit_to",
          "plugin:process|exit", "plugin:store|load", "plugin:store|get_store", "plugin:store|set", "plugin:store|get",
          "plugin:store|keys", "plugin:store|save", "plugin:store|has", "plugin:store|delete", "plugin:store|length"})
        c.grant.allowed[cmd] = {main_only};
    return c;
}

// done is checked before the deadline, so a condition that holds late still counts. Each turn
// dispatches at most one pending main-loop event without blocking. If there was nothing to
// dispatch, it sleeps 2 ms instead of spinning.
bool wait_for(const std::function<bool()>& done, double timeout_s) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
    }
    return true;
}

void pause_for(double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The extra second of timeout keeps wait_for from giving up before the pause itself is over.
    wait_for([&] { return std::chrono::steady_clock::now() >= until; }, seconds + 1);
}

platform::Result<Json> eval(const platform::Window& window, const std::string& script, double timeout_s) {
    // Shared with the callback: it may come after a timeout gave up on it.
    auto out = std::make_shared<std::optional<platform::Result<Json>>>();
    window.evaluate(script, [out](platform::Result<Json> r) { *out = std::move(r); });
    if (!wait_for([&] { return out->has_value(); }, timeout_s))
        return platform::make_error("evaluation timed out: " + script);
    return std::move(**out);
}

// Polls every 50 ms until the page reports "complete". With an empty href any address is accepted;
// otherwise location.href must equal href exactly.
bool wait_loaded(const platform::Window& window, const std::string& href, double timeout_s) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    while (std::chrono::steady_clock::now() < deadline) {
        auto r = eval(window, "[location.href, document.readyState]", 5);
        if (r.ok() && r->is_array() && (*r)[1] == "complete" && (href.empty() || (*r)[0] == href)) return true;
        pause_for(0.05);
    }
    return false;
}

// Round-trips through text into nlohmann::json, whose objects compare regardless of key order.
nlohmann::json unordered(const Json& value) { return nlohmann::json::parse(value.dump()); }

// The script's value ends up as {ok: value}, with undefined turned into null. A rejection becomes
// {err: text}, and a non-string rejection is prefixed with "thrown: ". If evaluation itself fails,
// the result is {"eval-error": message}.
nlohmann::json settle(const platform::Window& window, const std::string& script) {
    auto r = eval(window, "Promise.resolve().then(() => " + script +
                              ").then(v => ({ok: v === undefined ? null : v}), e => ({err: typeof e === 'string' ? e : "
                              "'thrown: ' + e}))");
    if (!r.ok()) return nlohmann::json{{"eval-error", r.error().message()}};
    return unordered(*r);
}

int run_app(platform::Builder builder, platform::Context context, std::function<void(platform::App&)> body,
            int timeout_s) {
    struct Watchdog {
        std::optional<platform::App> app;
        bool fired = false;
    } dog;
    // Setup runs the body and then asks for exit 0 if the body did not, so a finished body always
    // ends the run.
    builder = std::move(builder).setup([&](platform::App& app) -> platform::Result<void> {
        dog.app = app;
        body(app);
        if (!platform::exit_requested(app)) app.exit(0);
        return {};
    });
    // The watchdog fires once after timeout_s and ends the app with 99. If setup has not yet been
    // reached, it can only mark that it fired.
    const guint watchdog = g_timeout_add_seconds(
        guint(timeout_s),
        [](gpointer data) -> gboolean {
            auto* d = static_cast<Watchdog*>(data);
            d->fired = true;
            if (d->app) d->app->exit(99);
            return G_SOURCE_REMOVE;
        },
        &dog);
    auto result = std::move(builder).run(std::move(context));
    // Once fired, the source has already removed itself by returning G_SOURCE_REMOVE, so it is
    // removed here only when it has not fired.
    if (!dog.fired) g_source_remove(watchdog);
    EXPECT_FALSE(dog.fired) << "the application did not end in " << timeout_s << " s";
    EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().message());
    dog.app.reset();
    // A failed run reports -1, which no exit code passed to app.exit in these tests uses.
    return result.ok() ? *result : -1;
}

// Replaces GLib's default log handler for the watch's lifetime. The destructor puts back the
// handler it replaced.
CriticalWatch::CriticalWatch() { previous_ = g_log_set_default_handler(&CriticalWatch::on_message, this); }

CriticalWatch::~CriticalWatch() { g_log_set_default_handler(previous_, nullptr); }

// Counts critical messages, then still passes every message to GLib's default handler so the
// output appears as usual.
void CriticalWatch::on_message(const char* domain, GLogLevelFlags level, const char* message, void* self) {
    if (level & G_LOG_LEVEL_CRITICAL) ++static_cast<CriticalWatch*>(self)->count_;
    g_log_default_handler(domain, level, message, nullptr);
}

// Blocks until open() is called. waiting_ counts the callers blocked right now and passed_ those
// already through. Every change is broadcast so that await_waiting and await_passed see it.
void Gate::pass() {
    std::unique_lock lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_; });
    --waiting_;
    ++passed_;
    changed_.notify_all();
}

// Opens the gate for good. Every later pass() returns at once.
void Gate::open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
}

int Gate::waiting() const {
    std::lock_guard lock(mutex_);
    return waiting_;
}

int Gate::passed() const {
    std::lock_guard lock(mutex_);
    return passed_;
}

// Returns whether at least n callers were blocked at the same time before the timeout ran out.
bool Gate::await_waiting(int n, double timeout_s) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::duration<double>(timeout_s), [&] { return waiting_ >= n; });
}

// Returns whether at least n callers have passed before the timeout ran out. The count never goes
// down.
bool Gate::await_passed(int n, double timeout_s) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::duration<double>(timeout_s), [&] { return passed_ >= n; });
}

}  // namespace apptest
