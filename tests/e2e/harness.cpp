// The shell exactly as the program runs it, plus one test plugin: each line "<id> <script>"
// read from standard input is evaluated in the page of the window "main", and the answer is
// printed as one line "<id> ok <json>" or "<id> error <message>". Lets the end-to-end tests look
// into the real web view.
//
// With TESMOR_HARNESS_TRUST_CERT naming a PEM certificate, the web view also accepts that
// certificate for "localhost", so the page can reach the loopback test server (the shell's own
// network code trusts the test CA in test builds; the web view knows only the system store).
// TESMOR_HARNESS_INIT_SCRIPT names a script file run at the start of every document of the main
// frame (benchmarks use it to leave out a page module).
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include <glib.h>
#include <webkit2/webkit2.h>

#include "platform/app/app.hpp"
#include "platform/base/gobject.hpp"
#include "src/lib/run.hpp"

namespace {

using platform::detail::GErrorPtr;
using platform::detail::GListPtr;

struct WebProcessSetup {
    std::string trust_cert;   // PEM file accepted for "localhost"
    std::string init_script;  // script run at the start of every document
};

void add_init_script(GtkWidget* widget, const std::string& script) {
    if (WEBKIT_IS_WEB_VIEW(widget)) {
        WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(widget));
        const platform::detail::Owned<WebKitUserScript, webkit_user_script_unref> user_script(
            webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
        webkit_user_content_manager_add_script(manager, user_script.get());
        return;
    }
    if (GTK_IS_CONTAINER(widget)) {
        const GListPtr children(gtk_container_get_children(GTK_CONTAINER(widget)));
        for (GList* c = children.get(); c; c = c->next) add_init_script(GTK_WIDGET(c->data), script);
    }
}

// Runs as each web process is about to start, before any page of the context loads.
gboolean on_web_process_start(GSignalInvocationHint*, guint, const GValue* params, gpointer data) {
    const auto* setup = static_cast<const WebProcessSetup*>(data);
    auto* context = WEBKIT_WEB_CONTEXT(g_value_get_object(&params[0]));
    if (!setup->trust_cert.empty()) {
        GErrorPtr error;
        auto cert = platform::detail::GRef<GTlsCertificate>::adopt(
            g_tls_certificate_new_from_file(setup->trust_cert.c_str(), error.out()));
        if (cert)
            webkit_web_context_allow_tls_certificate_for_host(context, cert.get(), "localhost");
        else
            std::cerr << "harness: cannot read " << setup->trust_cert << ": " << error->message << std::endl;
    }
    if (!setup->init_script.empty()) {
        const GListPtr windows(gtk_window_list_toplevels());
        for (GList* w = windows.get(); w; w = w->next) add_init_script(GTK_WIDGET(w->data), setup->init_script);
    }
    return TRUE;
}

void setup_web_processes_from_env() {
    const char* cert = std::getenv("TESMOR_HARNESS_TRUST_CERT");
    const char* script_file = std::getenv("TESMOR_HARNESS_INIT_SCRIPT");
    auto setup = std::make_unique<WebProcessSetup>();
    if (cert) setup->trust_cert = cert;
    if (script_file && *script_file) {
        platform::detail::GCharPtr text;
        if (g_file_get_contents(script_file, text.out(), nullptr, nullptr)) {
            setup->init_script = text.get();
        } else {
            std::cerr << "harness: cannot read " << script_file << std::endl;
        }
    }
    if (setup->trust_cert.empty() && setup->init_script.empty()) return;
    // The class must exist for its signal to be found.
    const platform::detail::Owned<void, g_type_class_unref> klass(g_type_class_ref(WEBKIT_TYPE_WEB_CONTEXT));
    const guint signal = g_signal_lookup("initialize-web-extensions", WEBKIT_TYPE_WEB_CONTEXT);
    g_signal_add_emission_hook(signal, 0, on_web_process_start, setup.release(), [](gpointer data) {
        std::unique_ptr<WebProcessSetup> owned(static_cast<WebProcessSetup*>(data));
    });
}

class HarnessPlugin final : public platform::Plugin {
public:
    std::string name() const override { return "test-harness"; }

    void initialize(platform::App& app) override {
        setup_web_processes_from_env();
        app_ = std::make_unique<platform::App>(app);
        channel_.reset(g_io_channel_unix_new(STDIN_FILENO));
        // `this` reads the input until the destructor removes the watch.
        watch_ =
            g_io_add_watch(channel_.get(), GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), &HarnessPlugin::on_input, this);
    }

    ~HarnessPlugin() override {
        if (watch_) g_source_remove(watch_);
    }

private:
    static gboolean on_input(GIOChannel* channel, GIOCondition condition, gpointer data) {
        auto* self = static_cast<HarnessPlugin*>(data);
        if (condition & G_IO_IN) {
            platform::detail::GCharPtr line;
            gsize length = 0;
            if (g_io_channel_read_line(channel, line.out(), &length, nullptr, nullptr) == G_IO_STATUS_NORMAL && line) {
                std::string text(line.get(), length);
                while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
                self->evaluate(std::move(text));
                return G_SOURCE_CONTINUE;
            }
        }
        if (!(condition & (G_IO_HUP | G_IO_ERR))) return G_SOURCE_CONTINUE;
        self->watch_ = 0;
        return G_SOURCE_REMOVE;
    }

    void evaluate(std::string line) {
        const auto space = line.find(' ');
        const std::string id = line.substr(0, space);
        const std::string script = space == std::string::npos ? "" : line.substr(space + 1);
        const auto window = app_->get_window("main");
        if (!window) {
            print(id + " error no window");
            return;
        }
        window->evaluate(script, [id](platform::Result<platform::Json> result) {
            print(result.ok() ? id + " ok " + result->dump() : id + " error " + result.error().message());
        });
    }

    static void print(const std::string& text) { std::cout << text << std::endl; }

    std::unique_ptr<platform::App> app_;
    platform::detail::Owned<GIOChannel, g_io_channel_unref> channel_;
    guint watch_ = 0;
};

}  // namespace

int main() { tesmor::run_application(tesmor::desktop_builder().plugin(std::make_unique<HarnessPlugin>())); }
