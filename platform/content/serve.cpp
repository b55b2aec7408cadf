// How a request under the content scheme is answered from the content table.
#include "platform/content/serve.hpp"

#include <array>
#include <cstring>

#include "platform/base/text.hpp"

namespace platform {
namespace {

constexpr std::string_view kRootKey = "/index.html";
constexpr std::string_view kLongestFallback = "/index.html";  // after the key, before the root page

bool is_scheme_char(char c, bool first) {
    const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (first) return alpha;
    return alpha || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// What follows "scheme://authority" (any authority), or the address itself when it has none.
std::string_view without_origin(std::string_view address, std::string_view origin) {
    if (!origin.empty() && starts_with_icase(address, origin) &&
        (address.size() == origin.size() || address[origin.size()] == '/')) {
        return address.substr(origin.size());
    }
    const std::size_t sep = address.find("://");
    if (sep == std::string_view::npos || sep == 0) return address;
    for (std::size_t i = 0; i < sep; ++i) {
        if (!is_scheme_char(address[i], i == 0)) return address;
    }
    const std::size_t path = address.find('/', sep + 3);
    return path == std::string_view::npos ? std::string_view{} : address.substr(path);
}

// How many bytes the UTF-8 sequence at s[i] spans and whether it is well-formed; an ill-formed
// one spans its maximal ill-formed subsequence, as the Unicode standard counts it for replacement.
struct Utf8Step {
    std::size_t length;
    bool well_formed;
};

Utf8Step utf8_step(std::string_view in, std::size_t i) {
    const auto* s = reinterpret_cast<const unsigned char*>(in.data());
    const std::size_t n = in.size();
    const unsigned char b = s[i];
    if (b < 0x80) return {1, true};
    // Lead byte: sequence length and the range its second byte must fall in.
    std::size_t len = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        if (b == 0xE0) lo = 0xA0;  // no overlong forms
        if (b == 0xED) hi = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        if (b == 0xF0) lo = 0x90;  // no overlong forms
        if (b == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    }
    if (len == 0) return {1, false};
    for (std::size_t j = i + 1; j < i + len; ++j) {
        const unsigned char lower = (j == i + 1) ? lo : 0x80;
        const unsigned char upper = (j == i + 1) ? hi : 0xBF;
        if (j >= n || s[j] < lower || s[j] > upper) return {j - i, false};
    }
    return {len, true};
}

// Replaces every maximal ill-formed subsequence from `from` on with U+FFFD (as browsers decode),
// so a key is always valid UTF-8. Leaves `text` as it is, without allocating, when it is valid.
void make_valid_utf8(std::string& text, std::size_t from, std::size_t room) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::size_t i = from;
    while (i < text.size()) {
        const Utf8Step step = utf8_step(text, i);
        if (!step.well_formed) break;
        i += step.length;
    }
    if (i == text.size()) return;
    std::string out(text, 0, i);
    while (i < text.size()) {
        const Utf8Step step = utf8_step(text, i);
        if (step.well_formed) {
            out.append(text, i, step.length);
        } else {
            out.append(kReplacement);
        }
        i += step.length;
    }
    out.reserve(out.size() + room);
    text = std::move(out);
}

bool has_prefix(std::span<const std::uint8_t> bytes, std::string_view prefix, std::size_t at = 0) {
    return bytes.size() >= at + prefix.size() && std::memcmp(bytes.data() + at, prefix.data(), prefix.size()) == 0;
}

bool looks_like_html(std::span<const std::uint8_t> bytes) {
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    const std::size_t start = text.find_first_not_of(" \t\r\n\f");
    if (start == std::string_view::npos) return false;
    text.remove_prefix(start);
    return starts_with_icase(text, "<!doctype html") || starts_with_icase(text, "<html");
}

std::string_view extension_of(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view{} : name.substr(dot);
}

}  // namespace

std::string_view content_type_for(std::string_view path, std::span<const std::uint8_t> bytes) {
    using namespace std::string_view_literals;
    if (path.ends_with(".svg")) return "image/svg+xml";

    if (looks_like_html(bytes)) return "text/html";
    if (has_prefix(bytes, "\0asm"sv)) return "application/wasm";
    if (has_prefix(bytes, "\x89PNG\r\n\x1A\n"sv)) return "image/png";
    if (has_prefix(bytes, "\xFF\xD8\xFF"sv)) return "image/jpeg";
    if (has_prefix(bytes, "RIFF"sv) && has_prefix(bytes, "WAVE"sv, 8)) return "audio/x-wav";
    if (has_prefix(bytes, "wOF2"sv)) return "application/font-woff";
    if (has_prefix(bytes, "\x00\x01\x00\x00"sv)) return "application/font-sfnt";
    if (has_prefix(bytes, "PK\x03\x04"sv)) return "application/zip";

    static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kByExtension{{
        {".js", "text/javascript"},
        {".css", "text/css"},
        {".json", "application/json"},
        {".txt", "text/plain"},
        {".html", "text/html"},
    }};
    const std::string_view ext = extension_of(path);
    for (const auto& [e, type] : kByExtension) {
        if (ext == e) return type;
    }
    return "text/html";
}

std::string request_key(std::string_view address, std::string_view origin) {
    std::string_view rest = address.substr(0, address.find_first_of("?#"));
    rest = without_origin(rest, origin);
    if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);

    // Decoding never lengthens the path, so "/" + path + the longest fall-back fits as reserved.
    std::string key;
    key.reserve(1 + rest.size() + kLongestFallback.size());
    key.push_back('/');
    append_percent_decoded(rest, key);
    make_valid_utf8(key, 1, kLongestFallback.size());
    if (key.size() == 1) {
        key.assign(kRootKey);
    } else if (key[1] == '/') {
        key.erase(0, 1);
    }
    return key;
}

ServedAsset serve_key(const ContentProvider& content, std::string key) {
    const std::size_t asked = key.size();
    const auto path = [&key, asked] {  // the requested path, which types the answer
        const std::size_t start = key.starts_with('/') ? 1 : 0;
        return std::string_view(key).substr(start, asked - start);
    };
    ServedAsset served;
    for (const std::string_view fallback : {std::string_view{}, std::string_view(".html"), kLongestFallback}) {
        key.resize(asked);
        key.append(fallback);
        if (auto bytes = content.get(key)) {
            served.content_type = content_type_for(path(), bytes->bytes());
            served.body = std::move(*bytes);
            served.key = std::move(key);
            return served;
        }
    }
    key.resize(asked);
    if (auto bytes = content.get(kRootKey)) {
        served.content_type = content_type_for(path(), bytes->bytes());
        served.body = std::move(*bytes);
        key.assign(kRootKey);
        served.key = std::move(key);
        return served;
    }

    served.status = 500;
    served.content_type = "text/plain";
    served.body = ContentBytes("asset not found: " + std::string(path()));
    return served;
}

ServedAsset serve_request(const ContentProvider& content, std::string_view address, std::string_view origin) {
    return serve_key(content, request_key(address, origin));
}

}  // namespace platform
