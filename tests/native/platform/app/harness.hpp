#pragma once
// Running a real application with real windows inside a test: an in-memory content fixture,
// a context builder and helpers that wait on the main loop.

#include <glib.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "platform/app/builder.hpp"
#include "platform/app/json.hpp"
#include "platform/app/window_builder.hpp"

namespace apptest {

// Content held in memory, keyed like the embedded table ("/index.html").
class MemoryContent final : public platform::ContentProvider {
public:
    explicit MemoryContent(std::map<std::string, std::string> files) : files_(std::move(files)) {}
    std::optional<platform::ContentBytes> get(std::string_view key) const override;
    void iterate(const std::function<void(std::string_view, std::span<const std::uint8_t>)>& fn) const override;
    std::vector<platform::CspHash> script_hashes(std::string_view) const override { return {}; }

private:
    std::map<std::string, std::string> files_;
};

// A context with scheme "tesmor", the framework's page scripts (core, process, store) and a
// grant that lets local pages of window "main" use the event and store plugins.
platform::Context make_context(std::map<std::string, std::string> files);

// Runs the application; `body` runs as the setup step and may wait on the loop. The app ends
// when `body` calls app.exit, or after `timeout_s` with a test failure.
int run_app(platform::Builder builder, platform::Context context, std::function<void(platform::App&)> body,
            int timeout_s = 60);

// Iterates the main loop until `done` holds or `timeout_s` passes; tells which.
bool wait_for(const std::function<bool()>& done, double timeout_s = 15);
void pause_for(double seconds);

// Evaluates `script` in the window's page and waits for its value; a returned promise is
// awaited. A rejection or exception comes back as the error.
platform::Result<platform::Json> eval(const platform::Window& window, const std::string& script, double timeout_s = 15);

// Waits until the window's document has the address `href` (or any when empty) and is loaded.
bool wait_loaded(const platform::Window& window, const std::string& href = {}, double timeout_s = 20);

// Evaluates the expression `script`, which may yield a promise; gives {"ok": value} or
// {"err": rejection}, as a JSON value whose objects compare regardless of member order.
nlohmann::json settle(const platform::Window& window, const std::string& script);
nlohmann::json unordered(const platform::Json& value);

// Counts the GLib critical messages logged while it lives (each names a call made on something
// invalid, such as a finished request), printing them as usual. One at a time.
class CriticalWatch {
public:
    CriticalWatch();
    ~CriticalWatch();
    CriticalWatch(const CriticalWatch&) = delete;
    CriticalWatch& operator=(const CriticalWatch&) = delete;
    int count() const { return count_.load(); }

private:
    static void on_message(const char* domain, GLogLevelFlags level, const char* message, void* self);
    std::atomic<int> count_{0};
    GLogFunc previous_ = nullptr;
};

// Holds the tasks that pass it until it is opened, counting those that wait and those that went
// through. Tasks keep it by shared_ptr, so one still running after its test is harmless.
class Gate {
public:
    void pass();
    void open();
    int waiting() const;
    int passed() const;
    // Block the calling thread until at least `n` tasks wait at once (have passed), or until
    // `timeout_s` passes; tell which. The timeout is only a safety net.
    bool await_waiting(int n, double timeout_s = 30) const;
    bool await_passed(int n, double timeout_s = 30) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool open_ = false;
    int waiting_ = 0;
    int passed_ = 0;
};

}  // namespace apptest
