// The builder: plugins, states, handlers and the setup step, then the application's one run.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <exception>

#include "platform/app/app_impl.hpp"
#include "platform/app/builder.hpp"
#include "platform/app/event_plugin.hpp"
#include "platform/app/scheme_handlers.hpp"
#include "platform/app/runtime.hpp"
#include "platform/base/log.hpp"

namespace platform {

using detail::GRef;

// Everything gathered before run. A builder whose parts_ has been moved out or reset has a null
// parts_, and run reports that as already used.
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

// A null plugin is dropped silently. Duplicate plugin names are only caught in run.
Builder Builder::plugin(std::unique_ptr<Plugin> plugin) && {
    if (plugin) parts_->plugins.push_back(std::move(plugin));
    return std::move(*this);
}

// emplace keeps the first value for a type. Only the first such clash is recorded, and run returns
// it before touching GTK.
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

// A scheme must start with a letter, and every character must be a lower-case letter, a digit, +,
// - or .: `app` passes, `App` fails because `A` is not lower-case, and `1app` fails on its first
// character. Reserved web schemes and the command scheme are then refused.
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
    // Ignored unless exactly width*height*4 RGBA bytes are given; a 16x16 icon needs 1024. The
    // rowstride passed below is width*4 accordingly.
    if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != std::size_t(icon.width) * icon.height * 4) return;
    detail::GBytesPtr bytes(g_bytes_new(icon.rgba.data(), icon.rgba.size()));
    auto pixbuf = GRef<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(
        bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, int(icon.width), int(icon.height), int(icon.width) * 4));
    if (pixbuf) gtk_window_set_default_icon(pixbuf.get());
}

// Owned by the idle source and freed through delete_user_data. It holds only a weak_ptr, so a
// pending setup does not keep the application alive.
struct SetupCall {
    std::weak_ptr<App::Impl> app;
    SetupStep step;
};

// Runs once, on the first idle turn of the loop. setup_source is cleared so shutdown() does not
// remove a source that has already fired.
gboolean on_loop_ready(gpointer data) {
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
    // A failing or throwing setup step ends the process at once with code 101, without shutdown()
    // or returning from run.
    if (!result) {
        log_line({"Failed to setup app: ", result.error().message()});
        std::exit(101);
    }
    return G_SOURCE_REMOVE;
}

}  // namespace

Result<int> Builder::run(Context context) && {
    // parts_ is reset at the end of a successful build, so a builder that has already run comes
    // here.
    if (!parts_) return make_error("the builder was already used");
    if (parts_->error) return *std::move(parts_->error);
    PLATFORM_TRY_VOID(check_scheme(context.config.content_scheme));
    // GTK must be initialised before any GTK object is made below, and the main thread is marked
    // right after.
    if (!gtk_init_check(nullptr, nullptr)) return make_error("cannot initialise GTK: no display available");
    detail::mark_main_thread();
    // Desktop and accessibility tools name the program by the application name: the product's.
    if (!context.config.product_name.empty()) g_set_application_name(context.config.product_name.c_str());

    auto impl = std::make_shared<App::Impl>();
    impl->context = std::move(context);
    impl->states = std::move(parts_->states);
    impl->invoke_handler = std::move(parts_->invoke_handler);
    // The event plugin is always first. A user plugin whose name matches any earlier plugin, the
    // event plugin included, fails the run before any plugin is initialised.
    impl->plugins.push_back(detail::make_event_plugin());
    for (auto& p : parts_->plugins) {
        if (impl->plugin(p->name())) return make_error("plugin `" + p->name() + "` is registered twice");
        impl->plugins.push_back(std::move(p));
    }
    App app(impl);

    if (impl->context.assets) impl->context.assets->setup();
    set_default_icon(impl->context.default_window_icon);
    impl->loop = detail::GMainLoopPtr(g_main_loop_new(nullptr, FALSE));

    // Plugins are initialised in registration order. The first one that throws a std::exception
    // shuts down what exists so far and turns the exception into the returned error.
    for (std::size_t i = 0; i < impl->plugins.size(); ++i) {
        Plugin* p = impl->plugins[i].get();
        try {
            p->initialize(app);
        } catch (const std::exception& e) {
            impl->shutdown();
            return make_error("plugin `" + p->name() + "` failed to initialise: " + e.what());
        }
    }

    // The setup step is queued to run inside the loop. Its source id is kept so shutdown() can
    // withdraw it if the loop ends first.
    if (parts_->setup) {
        auto call = std::make_unique<SetupCall>(SetupCall{impl, std::move(parts_->setup)});
        impl->setup_source =
            g_idle_add_full(G_PRIORITY_DEFAULT, on_loop_ready, call.release(), detail::delete_user_data<SetupCall>);
    }
    parts_.reset();

    // The loop is skipped when plugin initialisation already requested an exit.
    if (!impl->exit_requested) g_main_loop_run(impl->loop.get());
    impl->shutdown();
    // Let the windows' last signals and WebKit's clean-up run before returning.
    for (int i = 0; i < 100 && g_main_context_iteration(nullptr, FALSE); ++i) {}
    // The code from exit(), or 0 when the last window closed.
    return impl->exit_code.load();
}

}  // namespace platform
