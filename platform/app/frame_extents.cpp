// The frame the window manager draws around a window: asked for before mapping, read after.
#include <poll.h>

#include <algorithm>

#include "platform/app/app_impl.hpp"
#include "platform/app/window_impl.hpp"

// Last: Xlib's macros (None, Success, Bool) would clash with names in the headers above.
#include <gdk/gdkx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace platform {

namespace {

// The longest the window manager may take to answer a request for the frame extents.
constexpr gint64 kFrameAnswerUs = 500 * 1000;

bool read_extents(Display* dpy, ::Window xid, Atom property, int scale, FrameExtents& out) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    const int status =
        XGetWindowProperty(dpy, xid, property, 0, 4, False, XA_CARDINAL, &type, &format, &count, &left, &data);
    const detail::Owned<unsigned char, XFree> owned(data);
    if (status != Success || type != XA_CARDINAL || format != 32 || count != 4 || !data) return false;
    // Format 32 comes as longs (C `long`), whatever their width.
    const auto* v = reinterpret_cast<const long*>(data);
    const double s = std::max(1, scale);
    out = {double(v[0]) / s, double(v[1]) / s, double(v[2]) / s, double(v[3]) / s};
    return true;
}

}  // namespace

FrameExtents detail::frame_extents_of(GtkWindow* window) {
    FrameExtents extents;
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    if (!gdk || !GDK_IS_X11_WINDOW(gdk)) return extents;
    GdkDisplay* display = gdk_window_get_display(gdk);
    Display* dpy = gdk_x11_display_get_xdisplay(display);
    const Atom property = gdk_x11_get_xatom_by_name_for_display(display, "_NET_FRAME_EXTENTS");
    read_extents(dpy, gdk_x11_window_get_xid(gdk), property, scale_of(window), extents);
    return extents;
}

FrameExtents detail::new_frame_extents(GdkDisplay* display, int scale) {
    FrameExtents extents;
    if (!display || !GDK_IS_X11_DISPLAY(display)) return extents;
    GdkScreen* screen = gdk_display_get_default_screen(display);
    if (!gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string("_NET_REQUEST_FRAME_EXTENTS")))
        return extents;
    Display* dpy = gdk_x11_display_get_xdisplay(display);
    const Atom property = gdk_x11_get_xatom_by_name_for_display(display, "_NET_FRAME_EXTENTS");
    const ::Window root = DefaultRootWindow(dpy);
    // A window of our own that is never shown: the window manager answers with the frame it
    // would give a normal window, which is the frame the new window gets.
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    const ::Window probe =
        XCreateWindow(dpy, root, 0, 0, 1, 1, 0, CopyFromParent, InputOutput, CopyFromParent, CWEventMask, &attributes);
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = probe;
    request.xclient.message_type = gdk_x11_get_xatom_by_name_for_display(display, "_NET_REQUEST_FRAME_EXTENTS");
    request.xclient.format = 32;
    XSendEvent(dpy, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
    XFlush(dpy);
    // Only the probe's own events are taken from the queue; the toolkit's stay where they are.
    const gint64 deadline = g_get_monotonic_time() + kFrameAnswerUs;
    for (bool answered = false; !answered;) {
        XEvent event;
        while (!answered && XCheckTypedWindowEvent(dpy, probe, PropertyNotify, &event))
            answered = event.xproperty.atom == property && read_extents(dpy, probe, property, scale, extents);
        const gint64 left_us = deadline - g_get_monotonic_time();
        if (answered || left_us <= 0) break;
        pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
        (void)::poll(&fd, 1, int(std::max<gint64>(1, left_us / 1000)));
    }
    XDestroyWindow(dpy, probe);
    XFlush(dpy);
    return extents;
}

}  // namespace platform
