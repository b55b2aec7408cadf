// Answers the pages' requests under the content scheme from the application's content.

#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <exception>

#include "platform/app/app_impl.hpp"
#include "platform/app/runtime.hpp"
#include "platform/app/serve.hpp"

namespace platform::detail {

namespace {

void release_body(gpointer data) { std::unique_ptr<std::vector<std::uint8_t>> owned(static_cast<std::vector<std::uint8_t>*>(data)); }

void finish(WebKitURISchemeRequest* request, ServedAsset served) {
    auto body = std::make_unique<std::vector<std::uint8_t>>(std::move(served.body));
    const auto size = body->size();
    const void* bytes_data = body->data();
    GBytes* bytes = g_bytes_new_with_free_func(bytes_data, size, release_body, body.release());
    auto stream = GRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
    g_bytes_unref(bytes);
    auto response = GRef<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), gint64(size)));
    webkit_uri_scheme_response_set_status(response.get(), guint(served.status), nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), served.content_type.c_str());
    // Fetch reads the type from the headers (streaming WebAssembly compilation insists on it).
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(headers, "Content-Type", served.content_type.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Any host under the content scheme is the same content; the serving rules expect the fixed
// local origin in front of the path.
std::string as_local_address(const std::string& address, const std::string& scheme, const std::string& origin) {
    const std::string prefix = scheme + "://";
    if (address.compare(0, prefix.size(), prefix) != 0) return address;
    const auto path = address.find_first_of("/?#", prefix.size());
    return origin + (path == std::string::npos ? std::string() : address.substr(path));
}

}  // namespace

void handle_asset_request(WebKitURISchemeRequest* request, gpointer data) {
    auto app = static_cast<SchemeData*>(data)->app.lock();
    if (!app || !app->context.assets) {
        finish(request, ServedAsset{500, {}, "text/plain", {'n', 'o', ' ', 'c', 'o', 'n', 't', 'e', 'n', 't'}});
        return;
    }
    auto req = GRef<WebKitURISchemeRequest>::retain(request);
    const std::string address = as_local_address(webkit_uri_scheme_request_get_uri(request),
                                                 app->context.config.content_scheme, app->local_origin());
    // Decompression runs beside the main thread; the answer is handed to WebKit on it.
    spawn_task([app, req = std::move(req), address]() mutable {
        ServedAsset served;
        try {
            served = serve_request(*app->context.assets, address, app->local_origin());
        } catch (const std::exception& e) {
            const std::string text = std::string("cannot serve ") + address + ": " + e.what();
            served = ServedAsset{500, {}, "text/plain", std::vector<std::uint8_t>(text.begin(), text.end())};
        }
        // The last references are dropped on the main thread.
        post_to_main([req = std::move(req), served = std::move(served), app = std::move(app)]() mutable {
            finish(req.get(), std::move(served));
        });
    });
}

}  // namespace platform::detail
