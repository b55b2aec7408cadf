#pragma once
// Private state behind the App, Window and Invocation handles.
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
#include <climits>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <vector>

#include "platform/app/app.hpp"
#include "platform/app/builder.hpp"
#include "platform/app/context.hpp"
#include "platform/app/invocation.hpp"
#include "platform/app/plugin.hpp"
#include "platform/app/window.hpp"
#include "platform/app/window_builder.hpp"
#include "platform/base/gobject.hpp"

namespace platform {

namespace detail {

struct Access {
    static const std::shared_ptr<App::Impl>& impl(const App& app) { return app.impl_; }
    static const std::shared_ptr<Window::Impl>& impl(const Window& window) { return window.impl_; }
};

// The scheme that carries the page's command calls; never a page's own scheme.
inline constexpr std::string_view kCommandScheme = "ipc";

// What a scheme handler needs to find its application again, without keeping it alive.
struct SchemeData {
    std::weak_ptr<App::Impl> app;
};

void handle_asset_request(WebKitURISchemeRequest* request, gpointer data);
void handle_command_request(WebKitURISchemeRequest* request, gpointer data);

struct ResponseHeader {
    const char* name;
    const char* value;
};

// Answers a request under one of the application's schemes: status, type, headers in this order, body.
void finish_request(WebKitURISchemeRequest* request, int status, const char* content_type,
                    std::initializer_list<ResponseHeader> headers, GBytesPtr body);

std::unique_ptr<Plugin> make_event_plugin();

// The call that hands one event to the listeners of a page.
std::string dispatch_script(std::string_view event, const Json& payload);

// Serialises for a page: invalid UTF-8 is replaced instead of throwing.
std::string to_page_json(const Json& value);

}  // namespace detail

struct App::Impl {
    Context context;
    std::map<std::type_index, std::shared_ptr<void>> states;  // fixed before the loop runs
    std::vector<std::unique_ptr<Plugin>> plugins;              // the event plugin first
    InvokeHandler invoke_handler;

    // Main thread only from here on.
    std::vector<std::shared_ptr<Window::Impl>> windows;  // in creation order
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

struct Window::Impl : std::enable_shared_from_this<Window::Impl> {
    std::string label;
    std::weak_ptr<App::Impl> app;
    detail::GRef<GtkWindow> window;
    detail::GRef<WebKitWebView> view;
    bool destroyed = false;
    std::vector<EventHandler> handlers;
    // Last reported geometry, to report changes only.
    int width = -1, height = -1, x = INT_MIN, y = INT_MIN, scale = 0;

    // The window manager changes the maximized or fullscreen state and the client size in
    // separate steps, and places a new window in several. While a state change settles, no
    // Resized event is sent; once the window has been quiet, one Resized event tells the size
    // it settled at (also after the first placement and after a size request).
    bool settling = false;
    GdkWindowState settling_states = GdkWindowState(0);  // the states the change touches
    guint settle_source = 0;
    guint settle_quiet_ms = 0;
    gint64 settle_deadline = 0;  // monotonic microseconds
    int unanswered_requests = 0;  // size requests since the size last changed

    ~Impl();
    Result<void> usable() const;
    void emit(const WindowEvent& event);
    void destroy();  // closes the window if it is still open
    GdkWindowState state() const;
    void begin_settling(GdkWindowState touched, guint quiet_ms);
    void restart_settling();  // something moved: wait for quiet again
    void settled();
};

struct Invocation::Impl {
    std::string command;
    Json args;
    std::string window_label;
    std::string webview_label;
    App app;
    // Delivers the one answer; called on the main thread.
    std::function<void(bool ok, std::string body)> respond;
    std::atomic<bool> answered{false};

    Impl(App app) : app(std::move(app)) {}
    ~Impl();
    void answer(bool ok, std::string body);
};

}  // namespace platform
