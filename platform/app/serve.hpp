#pragma once
// How a request under the content scheme is answered from the content table. Pure: no I/O.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "content.hpp"

namespace platform {

struct ServedAsset {
    int status = 200;                 // 200, or 500 when not even the root page exists
    std::string key;                  // the key that answered ("/index.html"); empty on 500
    std::string content_type;
    std::vector<std::uint8_t> body;   // the file's bytes, or "asset not found: " + path
};

// `address` is the whole request address ("tesmor://localhost/tesmor.html?v=1"); `origin` the
// fixed local origin it starts with ("tesmor://localhost"), which is removed before lookup.
ServedAsset serve_request(const ContentProvider& content, std::string_view address, std::string_view origin);

// The content type of a file: ".svg" by name, then by the content's signature, then by extension.
std::string content_type_for(std::string_view path, const std::vector<std::uint8_t>& bytes);

}  // namespace platform
