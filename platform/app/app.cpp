// The application handle: its queries, managed state, windows, events and tasks.
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>

#include "platform/app/app_impl.hpp"
#include "platform/app/event_plugin.hpp"
#include "platform/app/relaunch.hpp"
#include "platform/app/window_impl.hpp"
#include "platform/app/runtime.hpp"
#include "platform/base/log.hpp"

namespace platform {

using detail::GRef;

// ---------------------------------------------------------------------------------------------
// App

App::App(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

const Context& App::context() const { return impl_->context; }

// Scans in creation order and returns the first live window with that label. A window already
// marked destroyed but still in the list is skipped, so its label then yields nullopt.
std::optional<Window> App::get_window(std::string_view label) const {
    for (const auto& w : impl_->windows)
        if (w->label == label && !w->destroyed) return Window(w);
    return std::nullopt;
}

// Makes handles only for windows not marked destroyed, in the order of impl_->windows.
std::vector<Window> App::windows() const {
    std::vector<Window> out;
    for (const auto& w : impl_->windows)
        if (!w->destroyed) out.emplace_back(w);
    return out;
}

void App::emit(std::string_view event, const Json& payload) const {
    std::string script = detail::dispatch_script(event, payload);
    // A weak_ptr, so a broadcast still queued when the application ends neither keeps App::Impl
    // alive nor reaches its windows after shutdown(); such a broadcast is dropped silently.
    std::weak_ptr<Impl> weak = impl_;
    detail::post_to_main([weak, script = std::move(script)] {
        auto impl = weak.lock();
        if (!impl || impl->shut_down) return;
        for (auto w : impl->windows)  // a copy: a page may close its window meanwhile
            if (!w->destroyed) Window(w).eval(script);
    });
}

// Passes impl_ along so the quit that request_exit posts can hold a weak reference to this same
// App::Impl.
void App::exit(int code) const { impl_->request_exit(code, impl_); }

WeakApp App::weak() const {
    WeakApp weak;
    weak.impl_ = impl_;
    return weak;
}

// Gives an App only while some owner still holds the App::Impl; once the last one has let go it
// gives nullopt.
std::optional<App> WeakApp::lock() const {
    if (auto impl = impl_.lock()) return App(std::move(impl));
    return std::nullopt;
}

void App::restart() const { relaunch(); }

void App::post(std::function<void()> fn) const { detail::post_to_main(std::move(fn)); }

void App::spawn(std::function<void()> fn) const { detail::spawn_task(std::move(fn)); }

void App::spawn_transfer(std::function<void()> fn) const { detail::spawn_transfer(std::move(fn)); }

// state<T>() dereferences whatever comes back, so a type nobody manages logs its
// implementation-defined name and aborts instead of returning null.
void* App::state_ptr(std::type_index type) const {
    if (void* p = try_state_ptr(type)) return p;
    // Asking for a state nobody manages is a defect of the program, not a condition to handle.
    log_line({"state of type ", type.name(), " is not managed"});
    std::abort();
}

// Keyed by the exact typeid of T, so a value managed under one type is not found when asked for by
// a base or derived type.
void* App::try_state_ptr(std::type_index type) const {
    const auto it = impl_->states.find(type);
    return it == impl_->states.end() ? nullptr : it->second.get();
}

Plugin* App::Impl::plugin(std::string_view name) const {
    for (const auto& p : plugins)
        if (p->name() == name) return p.get();
    return nullptr;
}

// Finds the window by pointer identity of its web view, which is how a command call learns its
// window.
std::shared_ptr<Window::Impl> App::Impl::window_for_view(WebKitWebView* view) const {
    for (const auto& w : windows)
        if (!w->destroyed && w->view.get() == view) return w;
    return nullptr;
}

// The code is stored before the flag. Builder::run checks the flag and skips the loop altogether
// when an exit came during plugin initialisation.
void App::Impl::request_exit(int code, const std::shared_ptr<Impl>& self) {
    exit_code = code;
    exit_requested = true;
    // Through the loop itself, so a request made before the loop runs is not lost.
    std::weak_ptr<Impl> weak = self;
    detail::post_to_main([weak] {
        if (auto impl = weak.lock(); impl && impl->loop) g_main_loop_quit(impl->loop.get());
    });
}

// Removing the last window ends the loop with code 0. That does not happen if an exit was already
// requested, so its code stands, or while shutdown() is under way.
void App::Impl::window_destroyed(Window::Impl* window) {
    std::erase_if(windows, [&](const auto& w) { return w.get() == window; });
    if (windows.empty() && !exit_requested && !shut_down) {
        exit_requested = true;
        exit_code = 0;
        if (loop) g_main_loop_quit(loop.get());
    }
}

// Running it a second time does nothing. The setup source goes first, so a setup step that has not
// run yet never runs against a dismantled application.
void App::Impl::shutdown() {
    if (shut_down) return;
    shut_down = true;
    if (setup_source) g_source_remove(std::exchange(setup_source, 0));
    // The list is moved out before the windows are destroyed, so anything that erases from
    // `windows` during destroy() cannot disturb this loop.
    auto open = std::move(windows);
    for (auto& w : open) w->destroy();
    open.clear();
    // Plugins are dropped after the windows, here on the main thread.
    plugins.clear();
    invoke_handler = nullptr;
    web_contexts.clear();
    loop.reset();
}

}  // namespace platform
