// Windows under a real window manager: building, requests, queries and events. Runs once at
// scale 1 and once with GDK_SCALE=2.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>

#include <gdk/gdkx.h>

#include "tests/native/platform/app/harness.hpp"
#include "platform/app/native.hpp"
#include "platform/base/gobject.hpp"
#include "tests/native/support/scoped_env.hpp"
#include "tests/native/support/temp_dir.hpp"

namespace {

using apptest::wait_for;
using platform::App;
using platform::Builder;
using platform::PhysicalSize;
using platform::Window;
using platform::WindowBuilder;
using platform::WindowEvent;
using Kind = platform::WindowEvent::Kind;

// Reads GDK_SCALE so expected sizes can be scaled. Unset or empty gives 1, and "2" gives 2.
// Logical sizes are then multiplied by this: 700 logical becomes 1400 physical at scale 2.
int expected_scale() {
    const char* s = std::getenv("GDK_SCALE");
    return s && *s ? std::atoi(s) : 1;
}

// Serves a single page at /index.html and sets a 2 x 2 default window icon. Its RGBA buffer holds
// 2 * 2 * 4 = 16 bytes, all 0xff. The first test checks that exactly one default icon reaches GTK.
platform::Context context() {
    auto c = apptest::make_context({{"/index.html", "<html><body>window</body></html>"}});
    c.default_window_icon.width = 2;
    c.default_window_icon.height = 2;
    c.default_window_icon.rgba = std::vector<std::uint8_t>(16, 0xff);
    return c;
}

// Events seen by a window's handler; the handler shares the list, so it outlives an early
// return of the test body.
struct Recorder {
    // The handler captures this shared pointer by value, so the list lives as long as the handler
    // does. `events` is a reference to the same vector, so it sees every push.
    std::shared_ptr<std::vector<WindowEvent>> seen = std::make_shared<std::vector<WindowEvent>>();
    const std::vector<WindowEvent>& events = *seen;
    // Appends each event in arrival order; the Window argument is ignored.
    void attach(const Window& w) {
        w.on_window_event([list = seen](const Window&, const WindowEvent& e) { list->push_back(e); });
    }
    // Linear scan: true if any recorded event has this kind, however long ago it arrived.
    bool saw(Kind kind) const {
        for (const auto& e : events)
            if (e.kind == kind) return true;
        return false;
    }
    // Walks from the back, so it returns the newest event of the kind, as a copy. Returns nullopt
    // if none has arrived yet.
    std::optional<WindowEvent> last(Kind kind) const {
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if (it->kind == kind) return *it;
        return std::nullopt;
    }
};

// How many handlers `instance` has for one detailed signal: each found is blocked so that the
// next search finds another, and all are unblocked again.
std::size_t handlers_of(gpointer instance, const char* detailed_signal) {
    // Resolves the name with the detail quark forced into existence, so "notify::gtk-theme-name"
    // parses even if nothing has used that detail yet. An unparsable name counts as zero.
    guint signal = 0;
    GQuark detail = 0;
    if (!g_signal_parse_name(detailed_signal, G_OBJECT_TYPE(instance), &signal, &detail, TRUE)) return 0;
    // Matching only unblocked handlers is what ends the loop. Each found handler is blocked, so
    // the next find skips it. With three handlers: three finds, then 0.
    const auto match = GSignalMatchType(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DETAIL | G_SIGNAL_MATCH_UNBLOCKED);
    std::vector<gulong> found;
    while (const gulong id = g_signal_handler_find(instance, match, signal, detail, nullptr, nullptr, nullptr)) {
        g_signal_handler_block(instance, id);
        found.push_back(id);
    }
    // Restores every handler found, so counting leaves the signal's behaviour unchanged.
    for (const gulong id : found) g_signal_handler_unblock(instance, id);
    return found.size();
}

// A failed size query counts as a mismatch, not as an error.
bool size_is(const Window& w, std::uint32_t width, std::uint32_t height) {
    auto s = w.inner_size();
    return s.ok() && s->width == width && s->height == height;
}

::testing::AssertionResult settles_at(const Window& w, std::uint32_t width, std::uint32_t height) {
    // Polls the size with a limit of 10 passed to wait_for. On failure the message shows the last
    // size or the query's error, e.g. "inner size 800x500, wanted 1600x1000".
    if (wait_for([&] { return size_is(w, width, height); }, 10)) return ::testing::AssertionSuccess();
    auto s = w.inner_size();
    return ::testing::AssertionFailure() << "inner size "
                                         << (s.ok() ? std::to_string(s->width) + "x" + std::to_string(s->height)
                                                    : s.error().message())
                                         << ", wanted " << width << "x" << height;
}

// The colour at the middle of the window as the screen shows it (0xRRGGBB), once it is mapped.
std::optional<std::uint32_t> colour_at_middle(const Window& w) {
    // Samples one pixel from the window's GdkWindow at half its width and height. Gives nullopt
    // before the widget is realized and mapped, so callers can keep polling.
    GtkWidget* widget = GTK_WIDGET(platform::native_window(w));
    GdkWindow* gdk = gtk_widget_get_window(widget);
    if (!gdk || !gtk_widget_get_mapped(widget)) return std::nullopt;
    // adopt takes the returned pixbuf's reference, so it is released when `pixel` goes out of
    // scope.
    const auto pixel = platform::detail::GRef<GdkPixbuf>::adopt(
        gdk_pixbuf_get_from_window(gdk, gdk_window_get_width(gdk) / 2, gdk_window_get_height(gdk) / 2, 1, 1));
    if (!pixel) return std::nullopt;
    const guchar* p = gdk_pixbuf_read_pixels(pixel.get());
    // Packs the first three bytes as red, green and blue. Bytes 0x20, 0x40, 0x60 give 0x204060.
    return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
}

// A loopback HTTP server that takes every connection and never answers: a page loaded from it
// never arrives, so nothing of it is ever painted.
class SilentServer {
public:
    // Listens on a free port picked by the system and stores it for address(). The incoming
    // handler gets `this` as its data, so the destructor can disconnect by that pointer after
    // stopping the service.
    SilentServer() : service_(platform::detail::GRef<GSocketService>::adopt(g_socket_service_new())) {
        port_ = g_socket_listener_add_any_inet_port(G_SOCKET_LISTENER(service_.get()), nullptr, nullptr);
        g_signal_connect(service_.get(), "incoming", G_CALLBACK(on_incoming), this);
        g_socket_service_start(service_.get());
    }
    ~SilentServer() {
        g_socket_service_stop(service_.get());
        g_signal_handlers_disconnect_by_data(service_.get(), this);
    }
    std::string address() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    // Counts the connections taken so far, which tells a test the page's request has reached the
    // server.
    std::size_t waiting() const { return held_.size(); }

private:
    // Keeps a reference to each connection so it stays open. Returns TRUE so the connection counts
    // as handled. Nothing is ever read from it or written to it.
    static gboolean on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer self) {
        static_cast<SilentServer*>(self)->held_.push_back(
            platform::detail::GRef<GSocketConnection>::retain(connection));
        return TRUE;
    }
    platform::detail::GRef<GSocketService> service_;
    std::vector<platform::detail::GRef<GSocketConnection>> held_;
    guint16 port_ = 0;
};

// The "#204060" used below, written as 0xRRGGBB to compare with colour_at_middle.
constexpr std::uint32_t kBackground = 0x204060;

TEST(Window, OpensWithItsSettingsAndAnswersQueries) {
    const int k = expected_scale();
    // Sizes passed to the builder are logical. Inner sizes read back are physical, hence the
    // factor k in each check.
    apptest::run_app(Builder::with_defaults(), context(), [&](App& app) {
        auto built = WindowBuilder(app, "main", "index.html")
                         .title("Fixture Title")
                         .inner_size(700, 420)
                         .min_inner_size(400, 300)
                         .position(120, 80)
                         .build();
        // Checks the settings through the API and through the native GtkWindow behind it.
        ASSERT_TRUE(built.ok()) << built.error().message();
        Window w = *built;
        Recorder rec;
        rec.attach(w);
        EXPECT_EQ(w.label(), "main");
        ASSERT_TRUE(settles_at(w, 700 * k, 420 * k));
        // value_or(0) and value_or(true) make a failed query fail the check, instead of passing by
        // accident.
        EXPECT_EQ(w.scale_factor().value_or(0), double(k));
        EXPECT_FALSE(w.is_fullscreen().value_or(true));
        EXPECT_FALSE(w.is_maximized().value_or(true));

        GtkWindow* gtk = platform::native_window(w);
        EXPECT_STREQ(gtk_window_get_title(gtk), "Fixture Title");
        int x = 0, y = 0;
        // Polled because the window manager places the window asynchronously. On failure the
        // stream prints the last position read.
        ASSERT_TRUE(wait_for(
            [&] {
                gtk_window_get_position(gtk, &x, &y);
                return x == 120 && y == 80;
            },
            5))
            << x << "," << y;
        // The list holds the one icon set in context(). GListPtr owns the list container returned
        // by GTK.
        const platform::detail::GListPtr icons(gtk_window_get_default_icon_list());
        EXPECT_EQ(g_list_length(icons.get()), 1u);
        EXPECT_EQ(app.get_window("main")->label(), "main");
        EXPECT_FALSE(app.get_window("other").has_value());
        EXPECT_EQ(app.windows().size(), 1u);
    });
}

TEST(Window, ShowsItsBackgroundColourBeforeAndBehindThePage) {
    SilentServer silent;
    apptest::run_app(Builder::with_defaults(), context(), [&](App& app) {
        // A page from SilentServer never arrives, so all that can be painted is the window's
        // background.
        auto held =
            WindowBuilder(app, "main", silent.address()).inner_size(500, 400).background_color("#204060").build();
        ASSERT_TRUE(held.ok()) << held.error().message();
        // The page's request has arrived and waits for an answer that never comes.
        ASSERT_TRUE(wait_for([&] { return silent.waiting() > 0; }));
        // Polled until the painted centre matches. On failure it prints the colour last read, in
        // hex.
        EXPECT_TRUE(wait_for([&] { return colour_at_middle(*held) == kBackground; }))
            << std::hex << colour_at_middle(*held).value_or(0);

        // A page that sets no background of its own shows the window's behind it.
        auto page = WindowBuilder(app, "page", "index.html").inner_size(500, 400).background_color("#204060").build();
        ASSERT_TRUE(page.ok()) << page.error().message();
        ASSERT_TRUE(apptest::wait_loaded(*page, "tesmor://localhost/index.html"));
        EXPECT_TRUE(wait_for([&] { return colour_at_middle(*page) == kBackground; }))
            << std::hex << colour_at_middle(*page).value_or(0);

        // A string that is not a colour makes build fail. The message names both the value and the
        // label.
        auto bad = WindowBuilder(app, "bad", "index.html").background_color("darkish").build();
        ASSERT_FALSE(bad.ok());
        EXPECT_EQ(bad.error().message(), "invalid background colour `darkish` for window `bad`");
    });
}

TEST(Window, WebViewShowsNoMenuOfItsOwnAndTakesNoDrops) {
    apptest::run_app(Builder::with_defaults(), context(), [&](App& app) {
        // The menu test needs a loaded page, so it waits for index.html first.
        auto built = WindowBuilder(app, "main", "index.html").build();
        ASSERT_TRUE(built.ok());
        ASSERT_TRUE(apptest::wait_loaded(*built, "tesmor://localhost/index.html"));
        WebKitWebView* view = platform::native_web_view(*built);
        // What WebKit asks before it shows its menu (the page has had its contextmenu event).
        const auto menu = platform::detail::GRef<WebKitContextMenu>::adopt(webkit_context_menu_new());
        const platform::detail::Owned<GdkEvent, gdk_event_free> press(gdk_event_new(GDK_BUTTON_PRESS));
        press->button.button = GDK_BUTTON_SECONDARY;
        gboolean handled = FALSE;
        // The trailing nullptr is the hit-test argument, which this check does not use.
        g_signal_emit_by_name(view, "context-menu", menu.get(), press.get(), nullptr, &handled);
        EXPECT_TRUE(handled) << "the default menu would be shown";
        // No drop site: a file or link dropped on the view cannot replace the page.
        EXPECT_EQ(gtk_drag_dest_get_target_list(GTK_WIDGET(view)), nullptr);
    });
}

TEST(Window, RequestsResizeFullscreenMaximizeAndFocus) {
    const int k = expected_scale();
    apptest::run_app(Builder::with_defaults(), context(), [&](App& app) {
        auto built = WindowBuilder(app, "main", "index.html").inner_size(800, 500).min_inner_size(300, 200).build();
        ASSERT_TRUE(built.ok()) << built.error().message();
        Window w = *built;
        Recorder rec;
        rec.attach(w);
        // Waits for the first size before any request, so the first case starts from a known 800 x
        // 500 logical.
        ASSERT_TRUE(settles_at(w, 800 * k, 500 * k));

        // `physical` picks set_size_physical with pixels, or set_size_logical with logical units
        // multiplied by k. At scale 2, logical 700 x 450 should become 1400 x 900.
        struct SizeCase {
            bool physical;
            double w, h;
            std::uint32_t want_w, want_h;
        };
        for (const auto& c :
             {SizeCase{true, 820.0 * k, 520.0 * k, 820u * k, 520u * k}, SizeCase{false, 700, 450, 700u * k, 450u * k},
              SizeCase{true, 900.0 * k, 500.0 * k, 900u * k, 500u * k}}) {
            auto ok =
                c.physical ? w.set_size_physical(std::uint32_t(c.w), std::uint32_t(c.h)) : w.set_size_logical(c.w, c.h);
            ASSERT_TRUE(ok.ok()) << ok.error().message();
            EXPECT_TRUE(settles_at(w, c.want_w, c.want_h));
            // Beyond the size settling, the newest Resized event must carry the same size, so the
            // event lags no request.
            ASSERT_TRUE(wait_for([&] {
                auto e = rec.last(Kind::Resized);
                return e && e->size.width == c.want_w && e->size.height == c.want_h;
            }));
        }
        // The minimum inner size holds.
        ASSERT_TRUE(w.set_size_logical(100, 100).ok());
        EXPECT_TRUE(settles_at(w, 300u * k, 200u * k));
        // A negative or NaN size is refused by the call itself, before any request is made.
        EXPECT_FALSE(w.set_size_logical(-5, 100).ok());
        EXPECT_FALSE(w.set_size_logical(std::nan(""), 100).ok());

        ASSERT_TRUE(w.set_fullscreen(true).ok());
        ASSERT_TRUE(wait_for([&] { return w.is_fullscreen().value_or(false); }));
        EXPECT_TRUE(settles_at(w, 1920, 1080));  // the whole screen, in physical pixels
        ASSERT_TRUE(w.set_fullscreen(false).ok());
        ASSERT_TRUE(wait_for([&] { return !w.is_fullscreen().value_or(true); }));
        // After fullscreen the window returns to the size it had just before, which here is the
        // clamped minimum.
        EXPECT_TRUE(settles_at(w, 300u * k, 200u * k));

        // Maximized by GTK directly, which the API sees through is_maximized. Leaving goes through
        // unmaximize().
        gtk_window_maximize(platform::native_window(w));
        ASSERT_TRUE(wait_for([&] { return w.is_maximized().value_or(false); }));
        ASSERT_TRUE(w.unmaximize().ok());
        ASSERT_TRUE(wait_for([&] { return !w.is_maximized().value_or(true); }));

        // The pause lets the iconify take effect before unminimize and set_focus. Focus is then
        // confirmed by a Focused event with focused set.
        gtk_window_iconify(platform::native_window(w));
        apptest::pause_for(0.3);
        EXPECT_TRUE(w.unminimize().ok());
        EXPECT_TRUE(w.set_focus().ok());
        ASSERT_TRUE(wait_for([&] {
            auto e = rec.last(Kind::Focused);
            return e && e->focused;
        })) << "no focus event";

        // A move made outside the API must still produce a Moved event. Only its arrival is
        // checked, not its position.
        gtk_window_move(platform::native_window(w), 33, 44);
        ASSERT_TRUE(wait_for([&] {
            auto e = rec.last(Kind::Moved);
            return e.has_value();
        })) << "no move event";

        GtkSettings* settings = gtk_settings_get_default();
        // The check right after the setter, with no wait, requires the ThemeChanged event to
        // arrive while g_object_set runs. The setting is reset afterwards because the default
        // GtkSettings is shared by later tests.
        g_object_set(settings, "gtk-application-prefer-dark-theme", TRUE, nullptr);
        ASSERT_TRUE(rec.saw(Kind::ThemeChanged));
        EXPECT_TRUE(rec.last(Kind::ThemeChanged)->dark);
        g_object_set(settings, "gtk-application-prefer-dark-theme", FALSE, nullptr);
    });
}

TEST(Window, OpeningFullscreenKeepsTheInnerSizeForLater) {
    const int k = expected_scale();
    apptest::run_app(Builder::with_defaults(), context(), [&](App& app) {
        // Built fullscreen with an inner size. The 800 x 450 must be kept for when fullscreen
        // ends.
        auto built = WindowBuilder(app, "main", "index.html").inner_size(800, 450).fullscreen(true).build();
        ASSERT_TRUE(built.ok()) << built.error().message();
        Window w = *built;
        ASSERT_TRUE(wait_for([&] { return w.is_fullscreen().value_or(false); }));
        EXPECT_TRUE(settles_at(w, 1920, 1080));
        ASSERT_TRUE(w.set_fullscreen(false).ok());
        EXPECT_TRUE(settles_at(w, 800u * k, 450u * k));
    });
}

TEST(Window, WorkAreaIsThatOfTheMonitorInLogicalPixels) {
    const double k = expected_scale();
    apptest::run_app(Builder::with_defaults(), context(), [&](App& app) {
        // The test screen is 1920 x 1080 with no panel.
        WindowBuilder builder(app, "main", "index.html");
        // The builder can answer before the window exists. Logical size is physical divided by k,
        // a double: 1920 / 2.0 = 960.
        const auto before = builder.inner_size(800, 500).work_area();
        ASSERT_TRUE(before.ok()) << before.error().message();
        EXPECT_EQ(before->width, 1920 / k);
        EXPECT_EQ(before->height, 1080 / k);
        auto built = builder.build();
        ASSERT_TRUE(built.ok()) << built.error().message();
        Window w = *built;
        ASSERT_TRUE(settles_at(w, 800u * std::uint32_t(k), 500u * std::uint32_t(k)));
        const auto shown = w.work_area();
        ASSERT_TRUE(shown.ok()) << shown.error().message();
        EXPECT_EQ(shown->width, 1920 / k);
        EXPECT_EQ(shown->height, 1080 / k);
        // The optional proves the thread ran. The call from that thread must return an error
        // result rather than an answer.
        std::optional<platform::Result<platform::LogicalSize>> elsewhere;
        std::thread([&] { elsewhere = w.work_area(); }).join();
        ASSERT_TRUE(elsewhere);
        EXPECT_FALSE(elsewhere->ok());
        // After the native window is destroyed, the handle stays usable but its queries fail.
        gtk_widget_destroy(GTK_WIDGET(platform::native_window(w)));
        EXPECT_FALSE(w.work_area().ok());
    });
}

TEST(Window, BuildRefusesBadAndDuplicateLabels) {
    apptest::run_app(Builder::with_defaults(), context(), [&](App& app) {
        // Builds "main" first so the first case below hits the duplicate check.
        ASSERT_TRUE(WindowBuilder(app, "main", "index.html").build().ok());
        struct Case {
            const char* label;
            const char* error;
        };
        // An empty label and one with a space fail the same character rule. Each message quotes
        // the label between backticks.
        for (const auto& c :
             {Case{"main", "a window labelled `main` already exists"},
              Case{"", "invalid window label ``: use letters, digits, -, /, : or _"},
              Case{"has space", "invalid window label `has space`: use letters, digits, -, /, : or _"}}) {
            auto r = WindowBuilder(app, c.label, "index.html").build();
            ASSERT_FALSE(r.ok()) << c.label;
            EXPECT_EQ(r.error().message(), c.error);
        }
        // A NaN width fails at build, with a message that names the window.
        auto r = WindowBuilder(app, "sized", "index.html").inner_size(std::nan(""), 10).build();
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().message(), "invalid size for window `sized`");
    });
}

TEST(Window, WebDataDirectoryIsTheWindowsOwnOrTheDefault) {
    const test_support::TempDir data("apptest");
    const std::string& dir = data.path();
    apptest::run_app(Builder::with_defaults(), context(), [&](App& app) {
        auto own = WindowBuilder(app, "main", "index.html").data_directory(dir).build();
        auto plain = WindowBuilder(app, "plain", "index.html").build();
        ASSERT_TRUE(own.ok() && plain.ok());
        // Reads the base data directory from the website data manager of the view's web context.
        // This shows where each window's storage lives.
        auto base = [](const Window& w) {
            WebKitWebContext* c = webkit_web_view_get_context(platform::native_web_view(w));
            return std::string(
                webkit_website_data_manager_get_base_data_directory(webkit_web_context_get_website_data_manager(c)));
        };
        EXPECT_EQ(base(*own), dir);
        // Without data_directory, the window uses the user data directory joined with the app's
        // identifier.
        EXPECT_EQ(base(*plain), std::string(g_get_user_data_dir()) + "/" + app.context().config.identifier);
        // Separate storage: what one page stores, the other does not see.
        ASSERT_TRUE(apptest::wait_loaded(*own, "tesmor://localhost/index.html") &&
                    apptest::wait_loaded(*plain, "tesmor://localhost/index.html"));
        // The trailing "1" gives the script a plain value to return.
        auto stored = apptest::eval(*own, "localStorage.setItem('k', 'own'); 1");
        EXPECT_TRUE(stored.ok()) << stored.error().message();
        auto seen_plain = apptest::eval(*plain, "localStorage.getItem('k')");
        ASSERT_TRUE(seen_plain.ok()) << seen_plain.error().message();
        // getItem on the other window finds nothing, which comes back as JSON null.
        EXPECT_EQ(*seen_plain, nullptr);
        auto seen_own = apptest::eval(*own, "localStorage.getItem('k')");
        ASSERT_TRUE(seen_own.ok()) << seen_own.error().message();
        EXPECT_EQ(*seen_own, "own");
    });
}

// A relative XDG_DATA_HOME or XDG_CACHE_HOME is invalid: the web data would land in whatever
// folder the program was started from. They go under the home directory instead.
TEST(Window, RelativeBaseDirectoriesLeaveTheWebDataUnderTheHome) {
    const test_support::TempDir home("apptest-home");
    // HOME points at a fresh temporary directory, so the expected paths below are known exactly.
    test_support::ScopedEnv env;
    env.set("HOME", home.path().c_str());
    env.set("XDG_DATA_HOME", "reld");
    env.set("XDG_CACHE_HOME", "relc");
    apptest::run_app(Builder::with_defaults(), context(), [&](App& app) {
        auto built = WindowBuilder(app, "main", "index.html").build();
        ASSERT_TRUE(built.ok()) << built.error().message();
        WebKitWebsiteDataManager* data =
            webkit_web_context_get_website_data_manager(webkit_web_view_get_context(platform::native_web_view(*built)));
        const std::string& id = app.context().config.identifier;
        // The relative values "reld" and "relc" do not appear. Data goes under HOME/.local/share
        // and cache under HOME/.cache, each followed by the identifier.
        EXPECT_EQ(std::string(webkit_website_data_manager_get_base_data_directory(data)),
                  home.path() + "/.local/share/" + id);
        EXPECT_EQ(std::string(webkit_website_data_manager_get_base_cache_directory(data)),
                  home.path() + "/.cache/" + id);
    });
}

// The frame is known before the window is shown (the window manager answers the request for
// it), and it is the frame the window then gets.
TEST(Window, FrameExtentsAreKnownBeforeTheWindowIsShown) {
    apptest::run_app(Builder::with_defaults(), context(), [&](App& app) {
        WindowBuilder builder(app, "main", "index.html");
        // Asked of the builder, before any window is built or shown.
        const platform::FrameExtents before = builder.frame_extents();
        EXPECT_GT(before.top, 0) << "openbox draws a title bar";
        auto built = builder.inner_size(600, 400).build();
        ASSERT_TRUE(built.ok());
        ASSERT_TRUE(settles_at(*built, 600 * expected_scale(), 400 * expected_scale()));
        const auto after = built->frame_extents();
        ASSERT_TRUE(after.ok());
        // Compared side by side, so the frame the window gets matches the one reported in advance.
        EXPECT_EQ(after->left, before.left);
        EXPECT_EQ(after->right, before.right);
        EXPECT_EQ(after->top, before.top);
        EXPECT_EQ(after->bottom, before.bottom);
    });
}

TEST(Window, ClosingGivesEventsThenErrorsAndTheLastWindowEndsTheApp) {
    // Both live outside run_app, so they can be checked after the app has ended.
    std::vector<Kind> seen;
    std::optional<Window> kept;
    const int code = apptest::run_app(Builder::with_defaults(), context(), [&](App& app) {
        auto built = WindowBuilder(app, "main", "index.html").build();
        ASSERT_TRUE(built.ok());
        kept = *built;
        kept->on_window_event([&](const Window& w, const WindowEvent& e) {
            EXPECT_EQ(w.label(), "main");
            // Only close and destroy events are kept, so the final vector shows their order.
            if (e.kind == Kind::CloseRequested || e.kind == Kind::Destroyed) seen.push_back(e.kind);
        });
        ASSERT_TRUE(apptest::wait_loaded(*kept, "tesmor://localhost/index.html"));
        gtk_window_close(platform::native_window(*kept));  // as the window manager's close button does
        // Both events must arrive before the app is checked as emptied and exiting.
        ASSERT_TRUE(wait_for([&] { return seen.size() == 2; }));
        // Ending is up to the last window: nothing else asked the app to exit.
        EXPECT_TRUE(platform::exit_requested(app));
        EXPECT_TRUE(app.windows().empty());
    });
    // Closing the last window ends the app with code 0.
    EXPECT_EQ(code, 0);
    EXPECT_EQ(seen, (std::vector<Kind>{Kind::CloseRequested, Kind::Destroyed}));
    ASSERT_TRUE(kept.has_value());
    // Every request through the kept handle fails with the same closed-window message.
    for (auto r : {kept->unminimize(), kept->set_focus(), kept->set_fullscreen(true), kept->unmaximize(),
                   kept->set_size_logical(800, 600), kept->set_size_physical(800, 600)}) {
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().message(), "window `main` is closed");
    }
    EXPECT_FALSE(kept->is_fullscreen().ok());
    EXPECT_FALSE(kept->is_maximized().ok());
    EXPECT_FALSE(kept->inner_size().ok());
    EXPECT_FALSE(kept->scale_factor().ok());
    std::optional<platform::Result<platform::Json>> answer;
    // The check right after this call requires the callback to run at once with the error, since
    // the app has ended.
    kept->evaluate("1", [&](platform::Result<platform::Json> r) { answer = std::move(r); });
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->error().message(), "window `main` is closed");
}

// A window's handlers on an object that outlives it (the GTK settings) go when the window is
// destroyed, while handles of the window still exist; the windows left open keep theirs. (The
// web views watch the dark-theme setting themselves, so the theme name is what is counted.)
TEST(Window, HandlersOnSharedObjectsGoWithTheWindow) {
    apptest::run_app(Builder::with_defaults(), context(), [&](App& app) {
        GtkSettings* settings = gtk_settings_get_default();
        const char* const theme = "notify::gtk-theme-name";
        // Counts theme-name handlers already present from elsewhere. Each window then adds exactly
        // one: before + 2.
        const std::size_t before = handlers_of(settings, theme);
        auto kept = WindowBuilder(app, "main", "index.html").build();
        auto closed = WindowBuilder(app, "other", "index.html").build();
        ASSERT_TRUE(kept.ok());
        ASSERT_TRUE(closed.ok());
        EXPECT_EQ(handlers_of(settings, theme), before + 2);
        Recorder events;
        events.attach(*kept);

        // Destroying one window removes only its handler, while the `closed` handle still exists.
        gtk_widget_destroy(GTK_WIDGET(platform::native_window(*closed)));
        EXPECT_EQ(handlers_of(settings, theme), before + 1);
        g_object_set(settings, "gtk-application-prefer-dark-theme", TRUE, nullptr);
        // The window left open still hears the theme change through its remaining handler.
        ASSERT_TRUE(events.saw(Kind::ThemeChanged));
        EXPECT_TRUE(events.last(Kind::ThemeChanged)->dark);
        g_object_set(settings, "gtk-application-prefer-dark-theme", FALSE, nullptr);

        gtk_widget_destroy(GTK_WIDGET(platform::native_window(*kept)));
        // Back to the starting count once both windows are destroyed.
        EXPECT_EQ(handlers_of(settings, theme), before);
    });
}

TEST(Window, RequestsFromAnotherThreadAreRefused) {
    apptest::run_app(Builder::with_defaults(), context(), [&](App& app) {
        auto built = WindowBuilder(app, "main", "index.html").build();
        ASSERT_TRUE(built.ok());
        std::optional<platform::Result<void>> focus;
        std::optional<platform::Result<PhysicalSize>> size;
        // The thread gets its own copy of the Window handle. join() ensures both results are set
        // before they are read.
        std::thread([&, w = *built] {
            focus = w.set_focus();
            size = w.inner_size();
        }).join();
        ASSERT_TRUE(focus && size);
        EXPECT_EQ(focus->error().message(), "window `main` is used off the main thread");
        EXPECT_FALSE(size->ok());
        // The same request from the main thread still works, so the refusals did not break the
        // window.
        EXPECT_TRUE(built->set_focus().ok());
    });
}

// The window manager or the user sets a size the program did not ask for (as a drag does).
void resize_from_outside(const Window& w, std::uint32_t width, std::uint32_t height) {
    // Runs xdotool on the window's X id, found through PATH. The size is in physical pixels. An
    // ASSERT here only leaves this helper; the calling test goes on to its next check.
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(platform::native_window(w)));
    const std::string xid = std::to_string(GDK_WINDOW_XID(gdk));
    const std::string ws = std::to_string(width), hs = std::to_string(height);
    const char* argv[] = {"xdotool", "windowsize", xid.c_str(), ws.c_str(), hs.c_str(), nullptr};
    gint status = -1;
    ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                             nullptr, &status, nullptr));
    ASSERT_EQ(status, 0);
}

TEST(Window, EverySizeRequestLandsAndIsAnsweredWithTheSettledSize) {
    const int k = expected_scale();
    apptest::run_app(Builder::with_defaults(), context(), [&](App& app) {
        auto built = WindowBuilder(app, "main", "index.html").inner_size(800, 500).min_inner_size(300, 200).build();
        ASSERT_TRUE(built.ok()) << built.error().message();
        Window w = *built;
        Recorder rec;
        rec.attach(w);
        // Attached after the window was built, the handler still hears its first size.
        ASSERT_TRUE(wait_for([&] {
            auto e = rec.last(Kind::Resized);
            return e && e->size.width == 800u * k && e->size.height == 500u * k;
        })) << "no first size";

        // After an outside resize, asking again for the size last requested through the API must
        // still land, in logical and in physical units.
        resize_from_outside(w, 900 * k, 600 * k);
        ASSERT_TRUE(settles_at(w, 900 * k, 600 * k));
        // The size GTK itself asked for last.
        ASSERT_TRUE(w.set_size_logical(800, 500).ok());
        EXPECT_TRUE(settles_at(w, 800 * k, 500 * k));
        resize_from_outside(w, 900 * k, 600 * k);
        ASSERT_TRUE(settles_at(w, 900 * k, 600 * k));
        ASSERT_TRUE(w.set_size_physical(800 * k, 500 * k).ok());
        EXPECT_TRUE(settles_at(w, 800 * k, 500 * k));

        // A request that changes nothing is answered too.
        const std::size_t before = rec.events.size();
        ASSERT_TRUE(w.set_size_logical(800, 500).ok());
        ASSERT_TRUE(wait_for([&] {
            for (std::size_t i = before; i < rec.events.size(); ++i)
                if (rec.events[i].kind == Kind::Resized && rec.events[i].size.width == 800u * k) return true;
            return false;
        })) << "no answer";
    });
}

TEST(Window, LeavingMaximizedReportsNoSizeOnTheWay) {
    const int k = expected_scale();
    apptest::run_app(Builder::with_defaults(), context(), [&](App& app) {
        auto built = WindowBuilder(app, "main", "index.html").inner_size(800, 500).min_inner_size(300, 200).build();
        ASSERT_TRUE(built.ok()) << built.error().message();
        Window w = *built;
        // Each Resized event with the state the window reports at that moment.
        auto seen = std::make_shared<std::vector<std::pair<PhysicalSize, bool>>>();
        w.on_window_event([seen](const Window& win, const WindowEvent& e) {
            if (e.kind == Kind::Resized)
                seen->emplace_back(win.inner_size().value_or({}), win.is_maximized().value_or(false));
        });
        ASSERT_TRUE(settles_at(w, 800 * k, 500 * k));
        // Three rounds, each maximizing through GTK and leaving through unmaximize() followed by a
        // size request.
        for (int round = 1; round <= 3; ++round) {
            SCOPED_TRACE(round);
            gtk_window_maximize(platform::native_window(w));
            ASSERT_TRUE(wait_for([&] { return !seen->empty() && seen->back().second; })) << "no maximized size";
            // Cleared once the maximized size is seen, so only events from leaving are checked.
            seen->clear();
            // As leaving for the windowed mode does: unmaximize, then ask for the windowed size.
            ASSERT_TRUE(w.unmaximize().ok());
            ASSERT_TRUE(w.set_size_logical(800, 500).ok());
            ASSERT_TRUE(wait_for([&] { return !seen->empty() && !seen->back().second; })) << "no windowed size";
            EXPECT_TRUE(settles_at(w, 800 * k, 500 * k));
            // Events still marked maximized are skipped. Every other event must already carry the
            // windowed 800k x 500k, so no in-between size is reported.
            for (const auto& [size, maximized] : *seen) {
                if (maximized) continue;
                EXPECT_EQ(size.width, 800u * k);
                EXPECT_EQ(size.height, 500u * k);
            }
        }
    });
}

}  // namespace
