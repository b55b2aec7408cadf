// The GTK and WebKit objects behind the handles, and the handle to an application not running.
#include "platform/app/native.hpp"

#include "platform/app/app_impl.hpp"
#include "platform/app/window_impl.hpp"

namespace platform {

GtkWindow* native_window(const Window& window) { return detail::Access::impl(window)->window.get(); }

WebKitWebView* native_web_view(const Window& window) { return detail::Access::impl(window)->view.get(); }

bool exit_requested(const App& app) { return detail::Access::impl(app)->exit_requested.load(); }

App app_without_loop(Context context) {
    auto impl = std::make_shared<App::Impl>();
    impl->context = std::move(context);
    return App(std::move(impl));
}

}  // namespace platform
