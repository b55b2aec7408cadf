#pragma once
// How a request under the content scheme is answered from the content table. Pure: no I/O.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/content/content_bytes.hpp"
#include "platform/content/content_provider.hpp"

namespace platform {

struct ServedAsset {
    int status = 200;               // 200, or 500 when not even the root page exists
    std::string key;                // the key that answered ("/index.html"); empty on 500
    std::string_view content_type;  // a string literal, so also NUL-terminated
    ContentBytes body;              // the file's bytes, or "asset not found: " + path
};

// `address` is the whole request address ("tesmor://localhost/tesmor.html?v=1"); `origin` the
// fixed local origin it starts with ("tesmor://localhost"), which is removed before lookup.
ServedAsset serve_request(const ContentProvider& content, std::string_view address, std::string_view origin);

// serve_request in its two halves, so the cheap one can run where the request arrives and the
// lookup with its decompression elsewhere.
// The key an address asks for ("/tesmor.html"), made with room for its longest fall-back, so
// that trying the fall-backs allocates nothing more.
std::string request_key(std::string_view address, std::string_view origin);
// The answer to a key made by request_key: the key, its fall-backs, then the root page.
ServedAsset serve_key(const ContentProvider& content, std::string key);

// The content type of a file: ".svg" by name, then by the content's signature, then by extension.
std::string_view content_type_for(std::string_view path, std::span<const std::uint8_t> bytes);

}  // namespace platform
