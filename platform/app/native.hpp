#pragma once
// The GTK and WebKit objects behind the handles, and a handle to an application that is not
// running, for code that acts from outside the framework as the window manager or a user would
// (the framework's and the shell's tests). Main thread only.

#include "platform/app/fwd.hpp"

typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;

namespace platform {

// The handle keeps both objects alive, also after the window is destroyed.
GtkWindow* native_window(const Window& window);
WebKitWebView* native_web_view(const Window& window);
bool exit_requested(const App& app);

// An application with its context and nothing else: no loop, no window, no plugin.
App app_without_loop(Context context);

}  // namespace platform
