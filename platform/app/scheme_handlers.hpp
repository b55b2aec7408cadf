#pragma once
// The handlers of the content and command schemes, and the one way they answer a request.

#include <webkit2/webkit2.h>

#include <initializer_list>
#include <memory>
#include <string_view>

#include "platform/app/app.hpp"
#include "platform/base/gobject.hpp"

namespace platform::detail {

// The scheme that carries the page's command calls; never a page's own scheme.
inline constexpr std::string_view kCommandScheme = "ipc";

// What a scheme handler needs to find its application again, without keeping it alive.
struct SchemeData {
    std::weak_ptr<App::Impl> app;
};

void on_asset_request(WebKitURISchemeRequest* request, gpointer data);
void on_command_request(WebKitURISchemeRequest* request, gpointer data);

struct ResponseHeader {
    const char* name;
    const char* value;
};

// Answers a request under one of the application's schemes: status, type, headers in this order, body.
void finish_request(WebKitURISchemeRequest* request, int status, const char* content_type,
                    std::initializer_list<ResponseHeader> headers, GBytesPtr body);

}  // namespace platform::detail
