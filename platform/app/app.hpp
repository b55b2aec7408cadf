#pragma once
// The application framework: a builder, plugins, managed state, one GTK window with one
// WebKitGTK web view per label, a content scheme, a command channel with a permission check,
// events to every page and a task runtime beside the main thread.
//
// Threads: every GTK and WebKit object lives on the main thread. App::emit, App::post,
// App::exit and App::spawn may be called from any thread; everything else on the main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "acl.hpp"
#include "content.hpp"
#include "result.hpp"

namespace platform {

// Objects keep their members in insertion order: payloads and results are read by pages as written.
using Json = nlohmann::ordered_json;

class App;
class Window;
class Invocation;

// ---------------------------------------------------------------------------------------------
// Application context: everything the program is configured with, built before the loop runs.

struct Config {
    std::string product_name;
    std::string version;                 // "0.15.10608"
    std::string identifier;              // reverse-domain; names the data dirs and the bus name
    std::string content_scheme = "app";  // pages are served as <scheme>://localhost/<path>
    std::optional<std::string> csp;      // nothing: pages are served unchanged
    bool with_global_bridge = true;      // the page scripts are added to every page
    std::string content_folder;          // relative, as packed ("../web-dist")
    std::vector<std::string> bundle_icons;
    Json plugins = Json::object();       // plugin name -> its settings
};

struct PackageInfo {
    std::string name;
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::string version;  // the text the numbers were parsed from
    std::string authors;
    std::string description;
    std::string crate_name;  // the native package's name
};

struct Icon {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba;  // rows from the top
};

struct Context {
    Config config;
    PackageInfo package_info;
    Icon default_window_icon;
    std::unique_ptr<ContentProvider> assets;
    std::vector<std::string> page_scripts;  // added to every page at document start, in order
    std::vector<PermissionManifest> manifests;
    PermissionGrant grant;
};

// ---------------------------------------------------------------------------------------------
// Plugins

class Plugin {
public:
    virtual ~Plugin() = default;
    virtual std::string name() const = 0;
    // Called once while the application is built, before the setup step; may end the process
    // (the single-instance hand-over does).
    virtual void initialize(App&) {}
    // Called for "plugin:<name>|<command>" after the permission check. Return false when the
    // command is unknown; the framework then answers its own error.
    virtual bool handle(const std::string& /*command*/, Invocation&) { return false; }
};

// ---------------------------------------------------------------------------------------------
// Invocations from the page

class Invocation {
public:
    struct Impl;
    explicit Invocation(std::shared_ptr<Impl> impl);

    const std::string& command() const;        // as invoked: "quit_app", "plugin:event|listen"
    const Json& args() const;                  // the page's argument object
    const std::string& window_label() const;   // the calling page's window
    const std::string& webview_label() const;
    App& app() const;

    // The member `name` of the arguments as a string; the error text is the framework's:
    // "invalid args `mode` for command `set_display_mode`: command set_display_mode missing
    // required key mode" or "…: invalid type: number `5`, expected a string".
    Result<std::string> arg_string(std::string_view name) const;
    Result<std::int64_t> arg_integer(std::string_view name) const;
    Result<Json> arg(std::string_view name) const;  // any JSON value, present

    // Exactly one answer goes back; later ones are ignored. Any thread.
    void resolve(Json value) const;
    void reject(std::string message) const;
    bool answered() const;

private:
    std::shared_ptr<Impl> impl_;
};

using InvokeHandler = std::function<bool(Invocation&)>;

// ---------------------------------------------------------------------------------------------
// Windows

struct PhysicalSize {
    std::uint32_t width = 0, height = 0;
};

struct WindowEvent {
    enum class Kind { Resized, Moved, CloseRequested, Destroyed, Focused, ScaleFactorChanged, ThemeChanged, DragDrop };
    Kind kind;
    PhysicalSize size;        // for Resized and ScaleFactorChanged: the client area
    std::int32_t x = 0, y = 0;  // for Moved: the new position, physical pixels
    bool focused = false;     // for Focused: gained (true) or lost
    double scale_factor = 0;  // for ScaleFactorChanged
    bool dark = false;        // for ThemeChanged: the desktop prefers a dark theme
};

class Window {
public:
    struct Impl;
    explicit Window(std::shared_ptr<Impl> impl);

    const std::string& label() const;

    Result<void> unminimize() const;
    Result<void> set_focus() const;
    Result<void> set_fullscreen(bool on) const;
    Result<void> unmaximize() const;
    Result<void> set_size_logical(double width, double height) const;
    Result<void> set_size_physical(std::uint32_t width, std::uint32_t height) const;

    Result<bool> is_fullscreen() const;
    Result<bool> is_maximized() const;
    Result<PhysicalSize> inner_size() const;  // client area, physical pixels
    Result<double> scale_factor() const;

    using EventHandler = std::function<void(const Window&, const WindowEvent&)>;
    void on_window_event(EventHandler handler) const;

    // Runs script in the page of the window's top-level frame; the result is dropped.
    void eval(std::string script) const;
    // The same, handing the script's completion value (as JSON) or its exception text to `done`
    // on the main thread. A returned promise is awaited.
    void evaluate(std::string script, std::function<void(Result<Json>)> done) const;

    std::shared_ptr<Impl> impl() const { return impl_; }

private:
    std::shared_ptr<Impl> impl_;
};

class WindowBuilder {
public:
    // `content_path` is a path of the application content ("index.html"); an address with a
    // scheme ("http://127.0.0.1:8080/") is loaded as given and its pages are remote.
    WindowBuilder(App& app, std::string label, std::string content_path);

    WindowBuilder& title(std::string title);
    WindowBuilder& min_inner_size(double width, double height);
    WindowBuilder& inner_size(double width, double height);
    WindowBuilder& resizable(bool on);
    WindowBuilder& fullscreen(bool on);
    WindowBuilder& position(double x, double y);  // logical pixels
    WindowBuilder& data_directory(std::string path);
    // Runs at document start in the top-level frame of pages served under the content scheme.
    WindowBuilder& initialization_script(std::string script);

    Result<Window> build();

private:
    App* app_;
    struct Settings {
        std::string label, content_path, title;
        double min_w = 0, min_h = 0, w = 800, h = 600;
        bool resizable = true, fullscreen = false;
        std::optional<std::pair<double, double>> position;
        std::optional<std::string> data_directory;
        std::vector<std::string> init_scripts;
    } s_;
    friend class App;
};

// ---------------------------------------------------------------------------------------------
// The application handle

class App {
public:
    struct Impl;
    explicit App(std::shared_ptr<Impl> impl);

    const Context& context() const;
    std::optional<Window> get_window(std::string_view label) const;
    std::vector<Window> windows() const;

    // Broadcast to every page; failures are ignored. Any thread: delivered on the main thread.
    void emit(std::string_view event, const Json& payload) const;
    // Ends the event loop; the process exits with `code`.
    void exit(int code) const;
    // Replaces the process with a new run of the same program, arguments and environment.
    void restart() const;
    // Runs `fn` on the main thread.
    void post(std::function<void()> fn) const;
    // Runs `fn` on a worker thread of the task runtime; not awaited.
    void spawn(std::function<void()> fn) const;

    template <class T>
    T& state() const {
        return *static_cast<T*>(state_ptr(std::type_index(typeid(T))));
    }
    template <class T>
    T* try_state() const {
        return static_cast<T*>(try_state_ptr(std::type_index(typeid(T))));
    }

    std::shared_ptr<Impl> impl() const { return impl_; }

private:
    void* state_ptr(std::type_index type) const;
    void* try_state_ptr(std::type_index type) const;
    std::shared_ptr<Impl> impl_;
};

// ---------------------------------------------------------------------------------------------
// The builder

using SetupStep = std::function<Result<void>(App&)>;

class Builder {
public:
    static Builder with_defaults();

    Builder plugin(std::unique_ptr<Plugin> plugin) &&;
    // One value per type; a second value of the same type makes `run` give an error.
    template <class T>
    Builder manage(std::shared_ptr<T> value) && {
        return std::move(*this).manage_erased(std::type_index(typeid(T)), std::static_pointer_cast<void>(value));
    }
    Builder invoke_handler(InvokeHandler handler) &&;
    Builder setup(SetupStep step) &&;

    // Builds the application with `context` and runs its loop on the calling thread. Gives the
    // exit code once the application has ended, or an error when it could not be built or run.
    Result<int> run(Context context) &&;

    struct Parts;
    Builder(Builder&&) noexcept;
    Builder& operator=(Builder&&) noexcept;
    ~Builder();

private:
    Builder();
    Builder manage_erased(std::type_index type, std::shared_ptr<void> value) &&;
    std::unique_ptr<Parts> parts_;
};

}  // namespace platform
