// A window handle over one GTK window with one web view: queries, requests and events.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>

#include "platform/app/app_impl.hpp"
#include "platform/base/text.hpp"
#include "platform/app/window_impl.hpp"
#include "platform/app/label.hpp"
#include "platform/app/runtime.hpp"
#include "platform/base/json_document.hpp"

namespace platform {

using detail::GRef;
using detail::kQuietMs;
using detail::primary_monitor;
using detail::scale_of;
using detail::work_area_of;

int detail::scale_of(GtkWindow* w) { return std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(w))); }

GdkMonitor* detail::primary_monitor(GdkDisplay* display) {
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    return monitor ? monitor : gdk_display_get_monitor(display, 0);
}

Result<LogicalSize> detail::work_area_of(GdkMonitor* monitor) {
    if (!monitor) return make_error("no monitor");
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    return LogicalSize{double(area.width), double(area.height)};
}

namespace {

// The longest a state change or a placement may take to settle.
constexpr gint64 kLongestSettleUs = 2 * G_USEC_PER_SEC;
constexpr auto kWmStates = GdkWindowState(GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN);

using WeakWindow = std::weak_ptr<Window::Impl>;

// What a handler or a timer of a window holds: a weak reference of its own, which it frees.
gpointer new_weak_window(Window::Impl& w) { return std::make_unique<WeakWindow>(w.weak_from_this()).release(); }

// The window a handler serves, while there is one.
std::shared_ptr<Window::Impl> window_of(gpointer data) { return static_cast<WeakWindow*>(data)->lock(); }

// Connects one of a window's handlers. The handler owns its weak reference to the window's
// state and frees it when it goes; it goes when the GtkWindow is destroyed, also for signals of
// objects that outlive the window, so it never runs for a window that is gone.
void connect(gpointer instance, const char* signal, GCallback handler, Window::Impl& w) {
    GClosure* closure = g_cclosure_new(handler, new_weak_window(w),
                                       [](gpointer data, GClosure*) { detail::delete_user_data<WeakWindow>(data); });
    g_object_watch_closure(G_OBJECT(w.window.get()), closure);
    g_signal_connect_closure(instance, signal, closure, FALSE);
}

// Physical size of the client area: the web view fills it.
PhysicalSize client_size(const Window::Impl& w) {
    GtkWidget* view = GTK_WIDGET(w.view.get());
    int width = gtk_widget_get_allocated_width(view);
    int height = gtk_widget_get_allocated_height(view);
    if (!gtk_widget_get_realized(view) || width <= 1 || height <= 1)
        gtk_window_get_size(w.window.get(), &width, &height);
    const int s = scale_of(w.window.get());
    return {std::uint32_t(std::max(0, width) * s), std::uint32_t(std::max(0, height) * s)};
}

void on_view_allocated(GtkWidget*, GdkRectangle*, gpointer data) {
    const auto w = window_of(data);
    if (!w) return;
    w->restart_settling();
    const PhysicalSize size = client_size(*w);
    if (int(size.width) == w->width && int(size.height) == w->height) return;
    w->unanswered_requests = 0;
    w->width = int(size.width);
    w->height = int(size.height);
    // Sizes on the way into or out of maximized or fullscreen are the window manager's, not
    // the user's: only the one the change settles at is reported.
    if (w->settling && w->settling_states) return;
    WindowEvent event{WindowEvent::Kind::Resized, size};
    w->emit(event);
}

gboolean on_configure(GtkWidget*, GdkEventConfigure* e, gpointer data) {
    const auto w = window_of(data);
    if (!w) return FALSE;
    w->restart_settling();
    const int s = scale_of(w->window.get());
    const int x = e->x * s, y = e->y * s;
    if (x != w->x || y != w->y) {
        const bool first = w->x == INT_MIN;
        w->x = x;
        w->y = y;
        if (!first) {
            WindowEvent event{WindowEvent::Kind::Moved, {}};
            event.x = x;
            event.y = y;
            w->emit(event);
        }
    }
    return FALSE;
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* e, gpointer data) {
    const auto w = window_of(data);
    if (!w) return FALSE;
    // A changed bit was set before or is set now: the change touches that state either way.
    if (const auto touched = GdkWindowState(e->changed_mask & kWmStates))
        w->begin_settling(touched, kQuietMs);
    else
        w->restart_settling();
    return FALSE;
}

gboolean on_settle_timeout(gpointer data) {
    if (auto w = window_of(data)) {
        w->settle_source = 0;
        w->settled();
    }
    return G_SOURCE_REMOVE;
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    if (const auto w = window_of(data)) w->emit({WindowEvent::Kind::CloseRequested, {}});
    return FALSE;  // GTK goes on to destroy the window
}

void on_destroy(GtkWidget*, gpointer data) {
    const auto w = window_of(data);
    if (!w || w->destroyed) return;
    w->destroyed = true;
    if (w->settle_source) g_source_remove(std::exchange(w->settle_source, 0));
    w->settling = false;
    w->emit({WindowEvent::Kind::Destroyed, {}});
    w->handlers.clear();  // they may hold handles of this window or of the app
    if (auto app = w->app.lock()) app->window_destroyed(w.get());
}

gboolean on_focus(GtkWidget*, GdkEventFocus* e, gpointer data) {
    WindowEvent event{WindowEvent::Kind::Focused, {}};
    event.focused = e->in != 0;
    if (const auto w = window_of(data)) w->emit(event);
    return FALSE;
}

void on_scale(GObject*, GParamSpec*, gpointer data) {
    const auto w = window_of(data);
    if (!w) return;
    const int s = scale_of(w->window.get());
    if (s == w->scale) return;
    w->scale = s;
    WindowEvent event{WindowEvent::Kind::ScaleFactorChanged, client_size(*w)};
    event.scale_factor = s;
    w->emit(event);
}

bool prefers_dark() {
    GtkSettings* settings = gtk_settings_get_default();
    gboolean dark = FALSE;
    detail::GCharPtr theme;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, "gtk-theme-name", theme.out(), nullptr);
    if (dark) return true;
    const std::string name = theme ? theme.get() : "";
    return ends_with_icase(name, "-dark");
}

// A browser's menu (reload, back, the image actions) has no place in an application window; the
// page has had its contextmenu event before this is asked.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) { return TRUE; }

void on_theme(GObject*, GParamSpec*, gpointer data) {
    WindowEvent event{WindowEvent::Kind::ThemeChanged, {}};
    const auto w = window_of(data);
    if (!w) return;
    event.dark = prefers_dark();
    w->emit(event);
}

struct Evaluation {
    std::function<void(Result<Json>)> done;
};

void evaluation_finished(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Evaluation> eval(static_cast<Evaluation*>(data));
    detail::GErrorPtr error;
    auto value = GRef<JSCValue>::adopt(
        webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, error.out()));
    Result<Json> out = make_error(detail::message_of(error));
    if (value) {
        Result<Json> parsed = Json(nullptr);
        if (!jsc_value_is_undefined(value.get())) {
            detail::GCharPtr text(jsc_value_to_json(value.get(), 0));
            // The page's script decides what it returns.
            if (text) parsed = parse_json_document<Json>(text.get());
            if (!parsed) parsed = make_error("the script's result is " + parsed.error().message());
            if (parsed && parsed->is_discarded()) parsed = Json(nullptr);
        }
        out = std::move(parsed);
    }
    detail::run_guarded("evaluation callback", [&] { eval->done(std::move(out)); });
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Window::Impl

Window::Impl::~Impl() {
    if (!detail::on_main_thread() && (window || view)) {
        // GTK objects are released where they live.
        detail::post_to_main([w = std::move(window), v = std::move(view)]() mutable {
            v.reset();
            w.reset();
        });
    }
}

Result<void> Window::Impl::usable() const {
    if (!detail::on_main_thread()) return make_error("window `" + label + "` is used off the main thread");
    if (destroyed || !window) return make_error("window `" + label + "` is closed");
    return {};
}

void Window::Impl::emit(const WindowEvent& event) {
    if (handlers.empty()) return;
    const Window handle(shared_from_this());
    const auto current = handlers;  // a handler may add another
    for (const auto& h : current) detail::run_guarded("window event handler", [&] { h(handle, event); });
}

void Window::Impl::destroy() {
    if (!destroyed && window) gtk_widget_destroy(GTK_WIDGET(window.get()));
}

GdkWindowState Window::Impl::state() const {
    GdkWindow* gdk = window ? gtk_widget_get_window(GTK_WIDGET(window.get())) : nullptr;
    return gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
}

void Window::Impl::begin_settling(GdkWindowState touched, guint quiet_ms) {
    if (destroyed) return;
    if (!settling) {
        settling = true;
        settling_states = GdkWindowState(0);
        settle_quiet_ms = quiet_ms;
        settle_deadline = g_get_monotonic_time() + kLongestSettleUs + gint64(quiet_ms) * 1000;
    }
    settling_states = GdkWindowState(settling_states | touched);
    restart_settling();
}

void Window::Impl::restart_settling() {
    if (!settling || destroyed) return;
    if (settle_source) g_source_remove(std::exchange(settle_source, 0));
    const gint64 left_ms = std::max<gint64>(0, (settle_deadline - g_get_monotonic_time()) / 1000);
    // Below the window system's events, so that events already queued count before quiet does.
    settle_source = g_timeout_add_full(G_PRIORITY_LOW, guint(std::min<gint64>(settle_quiet_ms, left_ms)),
                                       on_settle_timeout, new_weak_window(*this), detail::delete_user_data<WeakWindow>);
}

void Window::Impl::settled() {
    settling = false;
    settling_states = GdkWindowState(0);
    if (destroyed || !window) return;
    const PhysicalSize size = client_size(*this);
    width = int(size.width);
    height = int(size.height);
    emit({WindowEvent::Kind::Resized, size});
}

// ---------------------------------------------------------------------------------------------
// Window

Window::Window(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

const std::string& Window::label() const { return impl_->label; }

Result<void> Window::unminimize() const {
    PLATFORM_TRY_VOID(impl_->usable());
    gtk_window_deiconify(impl_->window.get());
    gtk_window_present(impl_->window.get());
    return {};
}

Result<void> Window::set_focus() const {
    PLATFORM_TRY_VOID(impl_->usable());
    gtk_window_present(impl_->window.get());
    gtk_widget_grab_focus(GTK_WIDGET(impl_->view.get()));
    return {};
}

Result<void> Window::set_fullscreen(bool on) const {
    PLATFORM_TRY_VOID(impl_->usable());
    if (((impl_->state() & GDK_WINDOW_STATE_FULLSCREEN) != 0) != on)
        impl_->begin_settling(GDK_WINDOW_STATE_FULLSCREEN, kQuietMs);
    if (on)
        gtk_window_fullscreen(impl_->window.get());
    else
        gtk_window_unfullscreen(impl_->window.get());
    return {};
}

Result<void> Window::unmaximize() const {
    PLATFORM_TRY_VOID(impl_->usable());
    if (impl_->state() & GDK_WINDOW_STATE_MAXIMIZED) impl_->begin_settling(GDK_WINDOW_STATE_MAXIMIZED, kQuietMs);
    gtk_window_unmaximize(impl_->window.get());
    return {};
}

Result<void> Window::set_size_logical(double width, double height) const {
    PLATFORM_TRY_VOID(impl_->usable());
    if (!std::isfinite(width) || !std::isfinite(height) || width < 1 || height < 1 || width > 1e6 || height > 1e6)
        return make_error("invalid window size " + std::to_string(width) + " x " + std::to_string(height));
    const int w = int(std::lround(width)), h = int(std::lround(height));
    gtk_window_resize(impl_->window.get(), w, h);
    // GTK drops a request for the size it asked for last, even when the window manager or the
    // user has changed the size since; the window itself takes every request.
    if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(impl_->window.get()))) gdk_window_resize(gdk, w, h);
    // The window manager may still undo it (it keeps the size of a resize the user is dragging):
    // the size the window settles at is reported either way, and a requester that finds it
    // wrong asks again, less often each time the size stays where it was.
    impl_->begin_settling(GdkWindowState(0), kQuietMs << std::min(impl_->unanswered_requests++, 5));
    return {};
}

Result<void> Window::set_size_physical(std::uint32_t width, std::uint32_t height) const {
    PLATFORM_TRY_VOID(impl_->usable());
    const double s = scale_of(impl_->window.get());
    return set_size_logical(width / s, height / s);
}

Result<bool> Window::is_fullscreen() const {
    PLATFORM_TRY_VOID(impl_->usable());
    return (impl_->state() & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

Result<bool> Window::is_maximized() const {
    PLATFORM_TRY_VOID(impl_->usable());
    return gtk_window_is_maximized(impl_->window.get()) != FALSE;
}

Result<PhysicalSize> Window::inner_size() const {
    PLATFORM_TRY_VOID(impl_->usable());
    return client_size(*impl_);
}

Result<double> Window::scale_factor() const {
    PLATFORM_TRY_VOID(impl_->usable());
    return double(scale_of(impl_->window.get()));
}

Result<LogicalSize> Window::work_area() const {
    PLATFORM_TRY_VOID(impl_->usable());
    GtkWidget* widget = GTK_WIDGET(impl_->window.get());
    GdkDisplay* display = gtk_widget_get_display(widget);
    GdkWindow* gdk = gtk_widget_get_window(widget);
    return work_area_of(gdk && gtk_widget_get_mapped(widget) ? gdk_display_get_monitor_at_window(display, gdk)
                                                             : primary_monitor(display));
}

Result<FrameExtents> Window::frame_extents() const {
    PLATFORM_TRY_VOID(impl_->usable());
    // Fullscreen or maximized, the window has another frame (or none) than it has windowed.
    if (!(impl_->state() & kWmStates)) {
        const FrameExtents own = detail::frame_extents_of(impl_->window.get());
        if (own.left || own.right || own.top || own.bottom) return own;
    }
    GtkWidget* widget = GTK_WIDGET(impl_->window.get());
    return detail::new_frame_extents(gtk_widget_get_display(widget), scale_of(impl_->window.get()));
}

void Window::on_window_event(EventHandler handler) const {
    if (handler && !impl_->destroyed) impl_->handlers.push_back(std::move(handler));
}

void Window::eval(std::string script) const {
    if (!impl_->usable()) return;
    webkit_web_view_evaluate_javascript(impl_->view.get(), script.c_str(), gssize(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

void Window::evaluate(std::string script, std::function<void(Result<Json>)> done) const {
    if (!done) done = [](Result<Json>) {};
    if (auto ok = impl_->usable(); !ok) {
        detail::run_guarded("evaluation callback", [&] { done(ok.error()); });
        return;
    }
    // A direct eval inside an async function gives the script's completion value, and the
    // returned promise is awaited by WebKit.
    GVariantDict dict;
    g_variant_dict_init(&dict, nullptr);
    g_variant_dict_insert(&dict, "__script", "s", script.c_str());
    GVariant* args = g_variant_dict_end(&dict);  // floating: the call below takes it over
    auto eval = std::make_unique<Evaluation>(Evaluation{std::move(done)});
    webkit_web_view_call_async_javascript_function(impl_->view.get(), "return eval(__script);", -1, args, nullptr,
                                                   nullptr, nullptr, evaluation_finished, eval.release());
}

void detail::connect_handlers(Window::Impl& w) {
    // Needs no window state: the view goes with the window.
    g_signal_connect(w.view.get(), "context-menu", G_CALLBACK(on_context_menu), nullptr);
    connect(w.view.get(), "size-allocate", G_CALLBACK(on_view_allocated), w);
    connect(w.window.get(), "configure-event", G_CALLBACK(on_configure), w);
    connect(w.window.get(), "window-state-event", G_CALLBACK(on_window_state), w);
    connect(w.window.get(), "delete-event", G_CALLBACK(on_delete), w);
    connect(w.window.get(), "destroy", G_CALLBACK(on_destroy), w);
    connect(w.window.get(), "focus-in-event", G_CALLBACK(on_focus), w);
    connect(w.window.get(), "focus-out-event", G_CALLBACK(on_focus), w);
    connect(w.window.get(), "notify::scale-factor", G_CALLBACK(on_scale), w);
    GtkSettings* settings = gtk_settings_get_default();
    connect(settings, "notify::gtk-theme-name", G_CALLBACK(on_theme), w);
    connect(settings, "notify::gtk-application-prefer-dark-theme", G_CALLBACK(on_theme), w);
}

}  // namespace platform
