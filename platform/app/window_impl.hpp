#pragma once
// Private state behind a Window handle: its GtkWindow, its web view and the geometry it reported.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "platform/app/fwd.hpp"
#include "platform/app/window.hpp"
#include "platform/base/gobject.hpp"
#include "platform/base/result.hpp"

namespace platform {

namespace detail {

// How long the window must be quiet before a state change or a placement counts as settled.
inline constexpr guint kQuietMs = 200;

}  // namespace detail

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
    gint64 settle_deadline = 0;   // monotonic microseconds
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

namespace detail {

int scale_of(GtkWindow* w);
GdkMonitor* primary_monitor(GdkDisplay* display);  // or the first, when none is primary
Result<LogicalSize> work_area_of(GdkMonitor* monitor);
// What the window manager has said of the window's frame, and what it says it would give a new
// window (a bounded wait for its answer); zero on each side when it tells none.
FrameExtents frame_extents_of(GtkWindow* window);
FrameExtents new_frame_extents(GdkDisplay* display, int scale);
// Connects the window's and its view's signal handlers; they go when the GtkWindow is destroyed.
void connect_handlers(Window::Impl& w);

}  // namespace detail

}  // namespace platform
