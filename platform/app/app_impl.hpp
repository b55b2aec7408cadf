#pragma once
// Private state behind the App handle, and the key to every handle's state.
//
// Who owns whom (every GTK and WebKit object is made, used and released on the main thread):
// - App and Invocation handles hold the App::Impl (shared_ptr); the builder's run() holds one
//   until the loop ends and shutdown() has dropped the windows, plugins and web contexts.
// - App::Impl owns its windows (shared_ptr<Window::Impl>, until the GtkWindow is destroyed), its
//   plugins (unique_ptr), its web contexts (GRef, one per data directory) and its loop.
// - A Window::Impl holds its GtkWindow and its WebKitWebView (GRef each, beside GTK's own
//   references) and points back to the application by weak_ptr. Window handles hold it too, so
//   it may outlive its window; released off the main thread, it sends the GObjects back there.
// - Signal handlers and the settle timer hold a weak_ptr to the Window::Impl that the handler or
//   the source owns and frees; the window's handlers go when the GtkWindow is destroyed.
// - Each web context owns one SchemeData per scheme (weak_ptr to the App::Impl), freed with it.
//   A content request in flight owns its request (GRef) and the App::Impl (shared_ptr) while a
//   worker thread serves it; a command call's Invocation owns its request until it is answered.
// - A plugin that needs the application later keeps a WeakApp; one that hands `this` to GLib
//   withdraws it in its destructor, which runs on the main thread in shutdown().

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "platform/app/app.hpp"
#include "platform/app/context.hpp"
#include "platform/app/invocation.hpp"
#include "platform/app/plugin.hpp"
#include "platform/app/window.hpp"
#include "platform/base/gobject.hpp"

namespace platform {

namespace detail {

struct Access {
    static const std::shared_ptr<App::Impl>& impl(const App& app) { return app.impl_; }
    static const std::shared_ptr<Window::Impl>& impl(const Window& window) { return window.impl_; }
};

}  // namespace detail

struct App::Impl {
    Context context;
    std::map<std::type_index, std::shared_ptr<void>> states;  // fixed before the loop runs
    std::vector<std::unique_ptr<Plugin>> plugins;             // the event plugin first
    InvokeHandler invoke_handler;

    // Main thread only from here on.
    std::vector<std::shared_ptr<Window::Impl>> windows;                  // in creation order
    std::map<std::string, detail::GRef<WebKitWebContext>> web_contexts;  // by data directory
    detail::GMainLoopPtr loop;
    guint setup_source = 0;
    bool shut_down = false;

    std::atomic<bool> exit_requested{false};
    std::atomic<int> exit_code{0};

    std::string local_origin() const { return context.config.content_scheme + "://localhost"; }
    Plugin* plugin(std::string_view name) const;
    std::shared_ptr<Window::Impl> window_for_view(WebKitWebView* view) const;
    Result<WebKitWebContext*> web_context(const std::optional<std::string>& data_directory,
                                          const std::shared_ptr<Impl>& self);
    void request_exit(int code, const std::shared_ptr<Impl>& self);
    void window_destroyed(Window::Impl* window);
    // Drops every GTK, WebKit and plugin object on the main thread; what stays is thread-safe.
    void shutdown();
};

}  // namespace platform
