// The web contexts of the web views: data folders, the content and command schemes, trust.
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include "platform/app/app_impl.hpp"
#include "platform/app/scheme_handlers.hpp"
#include "platform/base/user_dirs.hpp"

namespace platform {

using detail::GRef;

namespace {

// Each registration gets its own heap SchemeData holding only a weak reference to the app, so a
// request arriving after the app is gone finds an expired pointer instead of keeping the app
// alive.
void register_scheme(WebKitWebContext* context, const std::string& scheme, WebKitURISchemeRequestCallback callback,
                     const std::shared_ptr<App::Impl>& app) {
    auto data = std::make_unique<detail::SchemeData>(detail::SchemeData{app});
    // release() hands the SchemeData to the context, with delete_user_data given as the function
    // WebKit calls to destroy it.
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), callback, data.release(),
                                           detail::delete_user_data<detail::SchemeData>);
    // Secure and CORS-enabled: fetch, module workers and streaming WebAssembly compilation
    // work under it, and the command calls may cross from the pages' scheme to their own.
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Both flags go on every scheme registered here, the command scheme included, so page calls
    // from the content scheme to the command scheme are cross-origin requests that CORS can allow.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

// Copies the GLib-allocated path into a std::string before GCharPtr releases it; for example,
// joined("/data/app", "cache") gives "/data/app/cache".
std::string joined(const char* base, const std::string& leaf) {
    detail::GCharPtr path(g_build_filename(base, leaf.c_str(), nullptr));
    return path.get();
}

}  // namespace

void detail::finish_request(WebKitURISchemeRequest* request, int status, const char* content_type,
                            std::initializer_list<ResponseHeader> headers, GBytesPtr body) {
    // The size is read while the caller's reference is still held, because after the reset below
    // body.get() is null.
    const auto size = gint64(g_bytes_get_size(body.get()));
    auto stream = GRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(body.get()));
    body.reset();  // the stream holds its own reference
    // The response streams the GBytes through the memory stream rather than copying it again.
    auto response = GRef<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), size));
    webkit_uri_scheme_response_set_status(response.get(), guint(status), nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), content_type);
    SoupMessageHeaders* fields = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // Headers are appended in the caller's order, and a name given twice is sent twice rather than
    // replaced.
    for (const auto& h : headers) soup_message_headers_append(fields, h.name, h.value);
    webkit_uri_scheme_response_set_http_headers(response.get(), fields);  // takes the headers over
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// There is one context per data directory, and an absent directory uses the key "", so every
// window without one shares a single default context and its storage.
Result<WebKitWebContext*> App::Impl::web_context(const std::optional<std::string>& data_directory,
                                                 const std::shared_ptr<Impl>& self) {
    const std::string key = data_directory.value_or("");
    // On a hit the cached context is returned, and neither the folders nor the scheme registration
    // are redone.
    if (auto it = web_contexts.find(key); it != web_contexts.end()) return it->second.get();

    std::string data_dir, cache_dir;
    if (data_directory) {
        if (data_directory->empty()) return make_error("the web data directory is empty");
        data_dir = *data_directory;
        cache_dir = joined(data_dir.c_str(), "cache");
    } else {
        // The data folder is named by the configured identifier, then by the program name, and by
        // "application" only when neither is set.
        std::string id = context.config.identifier;
        if (id.empty()) id = g_get_prgname() ? g_get_prgname() : "application";
        // By the rule the settings follow: a relative XDG_DATA_HOME or XDG_CACHE_HOME is ignored,
        // so nothing lands in the folder the program was started from.
        const auto data_base = user_base_directory("XDG_DATA_HOME", ".local/share");
        const auto cache_base = user_base_directory("XDG_CACHE_HOME", ".cache");
        // Without a base folder this fails rather than writing relative to the working directory.
        if (!data_base || !cache_base) return make_error("no home directory for the web data");
        data_dir = (*data_base / id).string();
        cache_dir = (*cache_base / id).string();
    }
    auto manager = GRef<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
        "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
    if (!manager) return make_error("cannot create web data storage in " + data_dir);
    auto web = GRef<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
    if (!web) return make_error("cannot create a web context for " + data_dir);

    // Both schemes are registered on each new context, because a registration applies to one
    // context only.
    register_scheme(web.get(), context.config.content_scheme, detail::on_asset_request, self);
    register_scheme(web.get(), std::string(detail::kCommandScheme), detail::on_command_request, self);
    // The raw pointer is taken before the move, and it stays valid while the map entry owns the
    // reference.
    WebKitWebContext* raw = web.get();
    web_contexts.emplace(key, std::move(web));
    return raw;
}

}  // namespace platform
