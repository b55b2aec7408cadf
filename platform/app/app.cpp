#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <exception>

#include "platform/app/app_impl.hpp"
#include "platform/updater/relaunch.hpp"
#include "platform/app/runtime.hpp"
#include "platform/base/log.hpp"

namespace platform {

using detail::GRef;

// ---------------------------------------------------------------------------------------------
// App

App::App(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

const Context& App::context() const { return impl_->context; }

std::optional<Window> App::get_window(std::string_view label) const {
    for (const auto& w : impl_->windows)
        if (w->label == label && !w->destroyed) return Window(w);
    return std::nullopt;
}

std::vector<Window> App::windows() const {
    std::vector<Window> out;
    for (const auto& w : impl_->windows)
        if (!w->destroyed) out.emplace_back(w);
    return out;
}

void App::emit(std::string_view event, const Json& payload) const {
    std::string script = detail::dispatch_script(event, payload);
    std::weak_ptr<Impl> weak = impl_;
    detail::post_to_main([weak, script = std::move(script)] {
        auto impl = weak.lock();
        if (!impl || impl->shut_down) return;
        for (auto w : impl->windows)  // a copy: a page may close its window meanwhile
            if (!w->destroyed) Window(w).eval(script);
    });
}

void App::exit(int code) const { impl_->request_exit(code, impl_); }

WeakApp App::weak() const {
    WeakApp weak;
    weak.impl_ = impl_;
    return weak;
}

std::optional<App> WeakApp::lock() const {
    if (auto impl = impl_.lock()) return App(std::move(impl));
    return std::nullopt;
}

void App::restart() const { relaunch(); }

void App::post(std::function<void()> fn) const { detail::post_to_main(std::move(fn)); }

void App::spawn(std::function<void()> fn) const { detail::spawn_task(std::move(fn)); }

void* App::state_ptr(std::type_index type) const {
    if (void* p = try_state_ptr(type)) return p;
    // Asking for a state nobody manages is a defect of the program, not a condition to handle.
    log_line({"state of type ", type.name(), " is not managed"});
    std::abort();
}

void* App::try_state_ptr(std::type_index type) const {
    const auto it = impl_->states.find(type);
    return it == impl_->states.end() ? nullptr : it->second.get();
}

Plugin* App::Impl::plugin(std::string_view name) const {
    for (const auto& p : plugins)
        if (p->name() == name) return p.get();
    return nullptr;
}

std::shared_ptr<Window::Impl> App::Impl::window_for_view(WebKitWebView* view) const {
    for (const auto& w : windows)
        if (!w->destroyed && w->view.get() == view) return w;
    return nullptr;
}

void App::Impl::request_exit(int code, const std::shared_ptr<Impl>& self) {
    exit_code = code;
    exit_requested = true;
    // Through the loop itself, so a request made before the loop runs is not lost.
    std::weak_ptr<Impl> weak = self;
    detail::post_to_main([weak] {
        if (auto impl = weak.lock(); impl && impl->loop) g_main_loop_quit(impl->loop.get());
    });
}

void App::Impl::window_destroyed(Window::Impl* window) {
    std::erase_if(windows, [&](const auto& w) { return w.get() == window; });
    if (windows.empty() && !exit_requested && !shut_down) {
        exit_requested = true;
        exit_code = 0;
        if (loop) g_main_loop_quit(loop.get());
    }
}

void App::Impl::shutdown() {
    if (shut_down) return;
    shut_down = true;
    if (setup_source) g_source_remove(std::exchange(setup_source, 0));
    auto open = std::move(windows);
    for (auto& w : open) w->destroy();
    open.clear();
    plugins.clear();
    invoke_handler = nullptr;
    web_contexts.clear();
    loop.reset();
}

// ---------------------------------------------------------------------------------------------
// Builder

struct Builder::Parts {
    std::vector<std::unique_ptr<Plugin>> plugins;
    std::map<std::type_index, std::shared_ptr<void>> states;
    InvokeHandler invoke_handler;
    SetupStep setup;
    std::optional<Error> error;  // the first wrong call; `run` gives it back
};

Builder::Builder() : parts_(std::make_unique<Parts>()) {}
Builder::Builder(Builder&&) noexcept = default;
Builder& Builder::operator=(Builder&&) noexcept = default;
Builder::~Builder() = default;

Builder Builder::with_defaults() { return Builder(); }

Builder Builder::plugin(std::unique_ptr<Plugin> plugin) && {
    if (plugin) parts_->plugins.push_back(std::move(plugin));
    return std::move(*this);
}

Builder Builder::manage_erased(std::type_index type, std::shared_ptr<void> value) && {
    if (!parts_->states.emplace(type, std::move(value)).second && !parts_->error)
        parts_->error = make_error(std::string("state of type ") + type.name() + " is already managed");
    return std::move(*this);
}

Builder Builder::invoke_handler(InvokeHandler handler) && {
    parts_->invoke_handler = std::move(handler);
    return std::move(*this);
}

Builder Builder::setup(SetupStep step) && {
    parts_->setup = std::move(step);
    return std::move(*this);
}

namespace {

Result<void> check_scheme(const std::string& scheme) {
    const bool valid = !scheme.empty() && std::isalpha(static_cast<unsigned char>(scheme[0])) &&
                       std::all_of(scheme.begin(), scheme.end(), [](char c) {
                           return std::islower(static_cast<unsigned char>(c)) ||
                                  std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
                       });
    if (!valid) return make_error("invalid content scheme `" + scheme + "`: use lower-case letters, digits, +, - or .");
    for (const char* reserved : {"http", "https", "file", "data", "blob", "about", "javascript", "ws", "wss"})
        if (scheme == reserved) return make_error("the content scheme may not be `" + scheme + "`");
    if (scheme == detail::kCommandScheme)
        return make_error("the content scheme may not be `" + scheme + "`: it carries the command calls");
    return {};
}

void set_default_icon(const Icon& icon) {
    if (icon.width == 0 || icon.height == 0 ||
        icon.rgba.size() != std::size_t(icon.width) * icon.height * 4)
        return;
    detail::GBytesPtr bytes(g_bytes_new(icon.rgba.data(), icon.rgba.size()));
    auto pixbuf = GRef<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, int(icon.width),
                                                                   int(icon.height), int(icon.width) * 4));
    if (pixbuf) gtk_window_set_default_icon(pixbuf.get());
}

struct SetupCall {
    std::weak_ptr<App::Impl> app;
    SetupStep step;
};

gboolean run_setup(gpointer data) {
    auto* call = static_cast<SetupCall*>(data);
    auto impl = call->app.lock();
    if (!impl) return G_SOURCE_REMOVE;
    impl->setup_source = 0;
    App app(impl);
    Result<void> result = make_error("the setup step did not finish");
    try {
        result = call->step(app);
    } catch (const std::exception& e) {
        result = make_error(e.what());
    } catch (...) {
        result = make_error("unknown exception");
    }
    if (!result) {
        log_line({"Failed to setup app: ", result.error()});
        std::exit(101);
    }
    return G_SOURCE_REMOVE;
}

void drop_setup(gpointer data) { std::unique_ptr<SetupCall> owned(static_cast<SetupCall*>(data)); }

}  // namespace

Result<int> Builder::run(Context context) && {
    if (!parts_) return make_error("the builder was already used");
    if (parts_->error) return *std::move(parts_->error);
    PLATFORM_TRY_VOID(check_scheme(context.config.content_scheme));
    if (!gtk_init_check(nullptr, nullptr)) return make_error("cannot initialise GTK: no display available");
    detail::mark_main_thread();

    auto impl = std::make_shared<App::Impl>();
    impl->context = std::move(context);
    impl->states = std::move(parts_->states);
    impl->invoke_handler = std::move(parts_->invoke_handler);
    impl->plugins.push_back(detail::make_event_plugin());
    for (auto& p : parts_->plugins) {
        if (impl->plugin(p->name())) return make_error("plugin `" + p->name() + "` is registered twice");
        impl->plugins.push_back(std::move(p));
    }
    App app(impl);

    if (impl->context.assets) impl->context.assets->setup();
    set_default_icon(impl->context.default_window_icon);
    impl->loop = detail::GMainLoopPtr(g_main_loop_new(nullptr, FALSE));

    for (std::size_t i = 0; i < impl->plugins.size(); ++i) {
        Plugin* p = impl->plugins[i].get();
        try {
            p->initialize(app);
        } catch (const std::exception& e) {
            impl->shutdown();
            return make_error("plugin `" + p->name() + "` failed to initialise: " + e.what());
        }
    }

    if (parts_->setup) {
        auto call = std::make_unique<SetupCall>(SetupCall{impl, std::move(parts_->setup)});
        impl->setup_source = g_idle_add_full(G_PRIORITY_DEFAULT, run_setup, call.release(), drop_setup);
    }
    parts_.reset();

    if (!impl->exit_requested) g_main_loop_run(impl->loop.get());
    impl->shutdown();
    // Let the windows' last signals and WebKit's clean-up run before returning.
    for (int i = 0; i < 100 && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
    return impl->exit_code.load();
}

}  // namespace platform
