// The page's command calls: a POST to the command scheme, checked against the grant and
// routed to a plugin or to the application's invoke handler.

#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <exception>

#include "platform/app/app_impl.hpp"
#include "platform/app/invocation_impl.hpp"
#include "platform/app/limits.hpp"
#include "platform/app/plugin_command.hpp"
#include "platform/app/scheme_handlers.hpp"
#include "platform/app/window_impl.hpp"
#include "platform/app/runtime.hpp"
#include "platform/base/json_document.hpp"
#include "platform/base/text.hpp"

namespace platform::detail {

namespace {

void finish(WebKitURISchemeRequest* request, int status, const char* type, std::string body) {
    // The string moves into a heap block that the GBytes owns and frees once WebKit is done with
    // it, so the body is not copied. The CORS headers go on every answer, preflight included.
    auto owned = std::make_unique<std::string>(std::move(body));
    const auto size = owned->size();
    const void* data = owned->data();
    GBytesPtr bytes(g_bytes_new_with_free_func(data, size, delete_user_data<std::string>, owned.release()));
    // The answer goes to whichever page called; what it may do was decided by the grant.
    finish_request(request, status, type,
                   {{"Access-Control-Allow-Origin", "*"},
                    {"Access-Control-Allow-Headers", "*"},
                    {"Access-Control-Allow-Methods", "POST"},
                    {"Cache-Control", "no-store"}},
                   std::move(bytes));
}

// A resolved call answers 200 with JSON. A rejected one answers 400 with plain text.
void answer(WebKitURISchemeRequest* request, bool ok, std::string body) {
    if (ok)
        finish(request, 200, "application/json", std::move(body));
    else
        finish(request, 400, "text/plain; charset=utf-8", std::move(body));
}

// Reads in 16 KiB chunks and checks the size after each append, so reading stops within one chunk
// past kMaxCallBytes. A request with no body stream gives an empty body, which becomes empty
// object arguments.
Result<std::string> read_body(WebKitURISchemeRequest* request) {
    auto stream = GRef<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
    std::string body;
    if (!stream) return body;
    char buffer[16384];
    for (;;) {
        GErrorPtr error;
        const gssize n = g_input_stream_read(stream.get(), buffer, sizeof buffer, nullptr, error.out());
        if (n < 0) return make_error(std::string("cannot read the call: ") + message_of(error));
        if (n == 0) break;
        body.append(buffer, std::size_t(n));
        if (body.size() > kMaxCallBytes) return make_error("the call's arguments are too large (more than 1 MiB)");
    }
    return body;
}

// Drops one leading slash, then percent-decodes: the path "/do%20it" gives the command "do it".
std::string command_of(WebKitURISchemeRequest* request) {
    const char* path = webkit_uri_scheme_request_get_path(request);
    std::string raw = path ? path : "";
    if (!raw.empty() && raw.front() == '/') raw.erase(0, 1);
    return percent_decoded(raw);
}

// Set by the browser engine itself: no page script can write it.
CallerOrigin caller_origin(WebKitURISchemeRequest* request, const App::Impl& app) {
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
    CallerOrigin caller{false, origin ? origin : ""};
    const std::string own = app.context.config.content_scheme + "://";
    if (caller.url.compare(0, own.size(), own) == 0 && caller.url.size() > own.size()) caller.local = true;
    return caller;
}

// A plugin command goes to the plugin named in it. An unknown plugin, an unsplittable name or a
// false return are reported as not found, and a thrown exception rejects the call with its
// message.
void route(App::Impl& app, Invocation& inv) {
    const std::string& name = inv.command();
    bool handled = false;
    try {
        if (is_plugin_command(name)) {
            if (const auto call = split_plugin_command(name)) {
                if (Plugin* plugin = app.plugin(call->plugin))
                    handled = plugin->handle(std::string(call->command), inv);
            }
        } else if (app.invoke_handler) {
            auto handler = app.invoke_handler;  // the handler may replace itself by ending the app
            handled = handler(inv);
        }
    } catch (const std::exception& e) {
        inv.reject("Command " + quoted_prefix(name) + " failed: " + e.what());
        return;
    } catch (...) {
        inv.reject("Command " + quoted_prefix(name) + " failed");
        return;
    }
    if (!handled) inv.reject("Command " + quoted_prefix(name) + " not found");
}

}  // namespace

// Checks run in a fixed order: application alive, method, window, body, JSON, permission, then
// routing. Each refusal answers the request, so none is left open.
void on_command_request(WebKitURISchemeRequest* request, gpointer data) {
    auto app = static_cast<SchemeData*>(data)->app.lock();
    if (!app || app->shut_down) {
        answer(request, false, "the application has ended");
        return;
    }
    const std::string method =
        webkit_uri_scheme_request_get_http_method(request) ? webkit_uri_scheme_request_get_http_method(request) : "";
    // The preflight is answered 204 with the CORS headers, before any window or permission check.
    if (method == "OPTIONS") {
        finish(request, 204, "text/plain", {});
        return;
    }
    if (method != "POST") {
        finish(request, 405, "text/plain; charset=utf-8", "commands are sent with POST");
        return;
    }

    // The Invocation is made before any check so every refusal goes through respond. Its lambda
    // holds a retained reference that keeps the request alive until it is answered.
    auto impl = std::make_shared<Invocation::Impl>(App(app));
    impl->command = command_of(request);
    auto req = GRef<WebKitURISchemeRequest>::retain(request);
    impl->respond = [req](bool ok, std::string body) { answer(req.get(), ok, std::move(body)); };
    Invocation inv(impl);

    const auto window = app->window_for_view(webkit_uri_scheme_request_get_web_view(request));
    if (!window) {
        inv.reject("Command " + quoted_prefix(impl->command) + " came from no window of this application");
        return;
    }
    impl->window_label = window->label;
    impl->webview_label = window->label;  // one web view per window, labelled alike

    auto body = read_body(request);
    if (!body) {
        inv.reject(body.error().message());
        return;
    }
    // An empty body means empty object arguments, not a parse error.
    if (body->empty()) {
        impl->args = Json::object();
    } else {
        // The one parse of what a page sends: nothing below copies or prints a deeper value.
        auto args = parse_json_document<Json>(*body);
        if (!args || args->is_discarded()) {
            // A parse that gives a discarded value is reported as "not JSON"; a parse error
            // carries its own message.
            const std::string why = args ? "not JSON" : args.error().message();
            inv.reject("invalid args for command `" + quoted_prefix(impl->command) + "`: the arguments are " + why);
            return;
        }
        impl->args = std::move(*args);
    }

    const CallerOrigin origin = caller_origin(request, *app);
    // The grant decides using the command, both labels (alike here) and the origin taken from the
    // engine's header; a refusal answers with the grant's own message.
    const AclDecision decision =
        check_permission(app->context.grant, impl->command, impl->window_label, impl->webview_label, origin);
    if (!decision.allowed) {
        inv.reject(decision.message);
        return;
    }
    route(*app, inv);
}

}  // namespace platform::detail
