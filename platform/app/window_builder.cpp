// WindowBuilder: a window's settings, then the GtkWindow and web view made from them.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "platform/app/app_impl.hpp"
#include "platform/app/label.hpp"
#include "platform/app/runtime.hpp"
#include "platform/app/window_builder.hpp"
#include "platform/app/window_impl.hpp"

namespace platform {

using detail::GRef;
using detail::kQuietMs;
using detail::primary_monitor;
using detail::scale_of;
using detail::work_area_of;

// Only a pointer to the App is kept, so the App must outlive the builder until build() is called.
WindowBuilder::WindowBuilder(App& app, std::string label, std::string content_path) : app_(&app) {
    s_.label = std::move(label);
    s_.content_path = std::move(content_path);
}

// The setters only record values and return *this for chaining, and nothing is checked until
// build().
WindowBuilder& WindowBuilder::title(std::string title) {
    s_.title = std::move(title);
    return *this;
}
WindowBuilder& WindowBuilder::min_inner_size(double width, double height) {
    s_.min_w = width;
    s_.min_h = height;
    return *this;
}
WindowBuilder& WindowBuilder::inner_size(double width, double height) {
    s_.w = width;
    s_.h = height;
    return *this;
}
WindowBuilder& WindowBuilder::resizable(bool on) {
    s_.resizable = on;
    return *this;
}
WindowBuilder& WindowBuilder::fullscreen(bool on) {
    s_.fullscreen = on;
    return *this;
}
WindowBuilder& WindowBuilder::position(double x, double y) {
    s_.position = std::make_pair(x, y);
    return *this;
}
WindowBuilder& WindowBuilder::data_directory(std::string path) {
    s_.data_directory = std::move(path);
    return *this;
}
WindowBuilder& WindowBuilder::background_color(std::string color) {
    s_.background_color = std::move(color);
    return *this;
}
// Each call appends, so the scripts are injected in the order they were added.
WindowBuilder& WindowBuilder::initialization_script(std::string script) {
    s_.init_scripts.push_back(std::move(script));
    return *this;
}

namespace {

// Any address containing "://" is loaded as given, while other paths lose their leading slashes
// and go under the local origin; for example, "//main.html" becomes local_origin() + "/main.html".
std::string page_address(const App::Impl& app, const std::string& path) {
    if (path.find("://") != std::string::npos) return path;  // an outside address, loaded as given
    std::string rest = path;
    while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
    return app.local_origin() + "/" + rest;
}

// With allow null the script runs in every top-level page, and otherwise only in pages matching
// one of the patterns. Owned drops this function's reference once the manager has added the
// script.
void add_script(WebKitUserContentManager* manager, const std::string& source, const char* const* allow) {
    detail::Owned<WebKitUserScript, webkit_user_script_unref> script(
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr));
    webkit_user_content_manager_add_script(manager, script.get());
}

// Clamps to [1, 1e6] and then rounds, so an unset size of 0 becomes 1 and 799.6 becomes 800.
int logical(double v) { return int(std::lround(std::clamp(v, 1.0, 1e6))); }

// The window's own background shows until the web view has its first frame from the page.
void paint_background(GtkWindow* window, WebKitWebView* view, const GdkRGBA& color) {
    webkit_web_view_set_background_color(view, &color);
    detail::GCharPtr text(gdk_rgba_to_string(&color));
    const std::string css = std::string("window { background-color: ") + text.get() + "; }";
    auto provider = GRef<GtkCssProvider>::adopt(gtk_css_provider_new());
    gtk_css_provider_load_from_data(provider.get(), css.c_str(), gssize(css.size()), nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)), GTK_STYLE_PROVIDER(provider.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

// Off the main thread GDK is not touched, and this reports that there is no display.
Result<LogicalSize> WindowBuilder::work_area() const {
    GdkDisplay* display = detail::on_main_thread() ? gdk_display_get_default() : nullptr;
    if (!display) return make_error("no display to open window `" + s_.label + "` on");
    return work_area_of(primary_monitor(display));
}

FrameExtents WindowBuilder::frame_extents() const {
    GdkDisplay* display = detail::on_main_thread() ? gdk_display_get_default() : nullptr;
    if (!display) return {};
    GdkMonitor* monitor = primary_monitor(display);
    // The extents are scaled by the primary monitor's factor, or by 1 when there is no monitor,
    // and are all zero without a display.
    return detail::new_frame_extents(display, monitor ? gdk_monitor_get_scale_factor(monitor) : 1);
}

Result<Window> WindowBuilder::build() {
    auto app = detail::Access::impl(*app_);
    // Every check up to the context lookup runs before any GTK object is made, so a refused build
    // leaves no window behind.
    if (!detail::on_main_thread() || !app->loop || app->shut_down)
        return make_error("windows are built on the main thread while the application runs");
    if (!valid_label(s_.label))
        return make_error("invalid window label `" + s_.label + "`: use letters, digits, -, /, : or _");
    for (const auto& w : app->windows)
        if (w->label == s_.label) return make_error("a window labelled `" + s_.label + "` already exists");
    // Zero passes, because it means unset, and logical() later turns it into 1; negative and
    // non-finite values fail.
    for (double v : {s_.w, s_.h, s_.min_w, s_.min_h})
        if (!std::isfinite(v) || v < 0) return make_error("invalid size for window `" + s_.label + "`");

    GdkRGBA background{};
    // The colour is parsed before anything is created, so a bad colour fails the build cleanly.
    if (s_.background_color && !gdk_rgba_parse(&background, s_.background_color->c_str()))
        return make_error("invalid background colour `" + *s_.background_color + "` for window `" + s_.label + "`");

    PLATFORM_TRY(WebKitWebContext* context, app->web_context(s_.data_directory, app));

    auto content = GRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    // These page scripts get no allow list, so with the global bridge enabled they run in outside
    // pages too.
    if (app->context.config.with_global_bridge)
        for (const auto& script : app->context.page_scripts) add_script(content.get(), script, nullptr);
    // Initialization scripts carry what only our own pages may hold (a session token, the
    // bridge to native commands), so a page the window navigates to elsewhere runs none of them.
    const std::string own_pages = app->context.config.content_scheme + "://*/*";
    const char* allow[] = {own_pages.c_str(), nullptr};
    for (const auto& script : s_.init_scripts) add_script(content.get(), script, allow);

    auto impl = std::make_shared<Window::Impl>();
    impl->label = s_.label;
    impl->app = app;
    // sink() claims the floating reference that g_object_new returns for the view.
    impl->view = GRef<WebKitWebView>::sink(WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content.get(), nullptr)));
    impl->window = GRef<GtkWindow>::sink(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)));
    GtkWindow* win = impl->window.get();

    gtk_window_set_title(win, s_.title.c_str());
    gtk_window_set_default_size(win, logical(s_.w), logical(s_.h));
    // The hints are set when either minimum is given, and the other minimum is then clamped to 1.
    if (s_.min_w > 0 || s_.min_h > 0) {
        GdkGeometry hints{};
        hints.min_width = logical(s_.min_w);
        hints.min_height = logical(s_.min_h);
        gtk_window_set_geometry_hints(win, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    if (!s_.resizable) {
        // A fixed window takes its size from its content's request.
        gtk_widget_set_size_request(GTK_WIDGET(impl->view.get()), logical(s_.w), logical(s_.h));
        gtk_window_set_resizable(win, FALSE);
    }
    if (s_.position) gtk_window_move(win, int(std::lround(s_.position->first)), int(std::lround(s_.position->second)));
    if (s_.fullscreen) gtk_window_fullscreen(win);
    if (s_.background_color) paint_background(win, impl->view.get(), background);
    gtk_container_add(GTK_CONTAINER(win), GTK_WIDGET(impl->view.get()));
    // A file or a link dropped on the view would be loaded in place of the page.
    gtk_drag_dest_unset(GTK_WIDGET(impl->view.get()));

    // Handlers are connected before the window is shown, so the first configure and allocation are
    // seen; the starting scale is recorded so that on_scale reports only later changes.
    detail::connect_handlers(*impl);
    impl->scale = scale_of(win);

    // The window is listed before it is shown, so the duplicate-label check and window_destroyed
    // can find it.
    app->windows.push_back(impl);
    gtk_widget_show_all(GTK_WIDGET(win));
    // The first size the window manager gives is reported once the window has been placed.
    impl->begin_settling(s_.fullscreen ? GDK_WINDOW_STATE_FULLSCREEN : GdkWindowState(0), kQuietMs);
    const std::string address = page_address(*app, s_.content_path);
    // The page loads last, after the window, its handlers and its scripts are all in place.
    webkit_web_view_load_uri(impl->view.get(), address.c_str());
    return Window(impl);
}

}  // namespace platform
