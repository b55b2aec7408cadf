#pragma once
// The application handle. The framework around it: a builder (builder.hpp), plugins
// (plugin.hpp), managed state, one GTK window with one WebKitGTK web view per label (window.hpp),
// a content scheme, a command channel with a permission check (invocation.hpp), events to every
// page and a task runtime beside the main thread.
//
// Threads: every GTK and WebKit object lives on the main thread. App::emit, App::post,
// App::exit, App::spawn and App::spawn_transfer may be called from any thread; everything else
// on the main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <typeindex>
#include <vector>

#include "platform/app/fwd.hpp"
#include "platform/app/window.hpp"

namespace platform {

class App {
public:
    struct Impl;
    explicit App(std::shared_ptr<Impl> impl);

    const Context& context() const;
    std::optional<Window> get_window(std::string_view label) const;
    std::vector<Window> windows() const;

    // Broadcast to every page; failures are ignored. Any thread: delivered on the main thread.
    void emit(std::string_view event, const Json& payload) const;
    // Ends the event loop; the process exits with `code`.
    void exit(int code) const;
    // Replaces the process with a new run of the same program, arguments and environment.
    void restart() const;
    // Runs `fn` on the main thread.
    void post(std::function<void()> fn) const;
    // Runs `fn` on a worker thread of the task runtime; not awaited. Only a few such tasks run
    // at once; the rest wait their turn.
    void spawn(std::function<void()> fn) const;
    // Runs `fn`, a transfer the user waits on (the update download), on workers of its own that
    // tasks queued by spawn never hold up; not awaited.
    void spawn_transfer(std::function<void()> fn) const;

    template <class T>
    T& state() const {
        return *static_cast<T*>(state_ptr(std::type_index(typeid(T))));
    }
    template <class T>
    T* try_state() const {
        return static_cast<T*>(try_state_ptr(std::type_index(typeid(T))));
    }

    // A handle that does not keep the application alive.
    WeakApp weak() const;

private:
    friend struct detail::Access;
    void* state_ptr(std::type_index type) const;
    void* try_state_ptr(std::type_index type) const;
    std::shared_ptr<Impl> impl_;
};

// Refers to an application without keeping it alive, e.g. for a callback that may come after
// the application has ended.
class WeakApp {
public:
    WeakApp() = default;
    std::optional<App> lock() const;

private:
    friend class App;
    std::weak_ptr<App::Impl> impl_;
};

}  // namespace platform
