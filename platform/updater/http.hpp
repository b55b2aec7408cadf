#pragma once
// A small HTTPS client over libcurl for the updater: GET only, https only (redirects too),
// TLS verified against the system trust store plus any extra CA files, a connect time-out, a
// minimum transfer rate and a bound on the body, the body handed over chunk by chunk.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/result.hpp"
#include "platform/updater/limits.hpp"

namespace platform::updater {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct HttpSettings {
    std::chrono::seconds connect_timeout = kConnectTimeout;
    // The transfer fails when its average rate stays below `low_speed_limit` bytes per second
    // for `low_speed_time` (limits.hpp says why).
    std::chrono::seconds low_speed_time = kLowSpeedTime;
    long low_speed_limit = kLowSpeedLimit;
    // Trusted besides the system store (PEM files).
    std::vector<std::string> extra_ca_files;
};

struct ResponseHead {
    long status = 0;
    std::string reason;  // from the status line, else the standard phrase
    // Only when a plain decimal unsigned number and the body has no transfer coding: with one
    // (chunked) the coding frames the body and a Content-Length beside it means nothing.
    std::optional<std::uint64_t> content_length;
    Headers headers;  // of the final response, names as sent
};

// Receives each chunk of the final response's body; returning false stops the transfer.
using BodySink = std::function<bool(const ResponseHead&, std::span<const std::uint8_t>)>;

struct Transfer {
    ResponseHead head;
    bool stopped = false;  // the sink asked to stop
};

// Fails on a transport error (DNS, connect, TLS, time-out, a transfer below the minimum rate, a
// body shorter than announced, a redirect to anything but https) and on a body above `max_body`
// bytes: a successful response announcing more is refused before its body is read, and any body
// fails as soon as it passes the bound, so the sink never sees more than `max_body` bytes. Any
// status is a success here; judging it is the caller's.
Result<Transfer> http_get(const std::string& url, const Headers& headers, const HttpSettings& settings,
                          std::uint64_t max_body, const BodySink& sink);

struct Response {
    ResponseHead head;
    std::vector<std::uint8_t> body;
};

// Makes room in `body` once, before a response's first chunk, for the whole of a body announcing
// its length (within `max_body`), so that it is filled in place and never grown by copying.
// Without an announced length the body grows as it comes.
void reserve_body(std::vector<std::uint8_t>& body, const ResponseHead& head, std::uint64_t max_body);

// The whole body in memory; a body above `max_body` bytes fails, as for http_get.
Result<Response> http_get_body(const std::string& url, const Headers& headers, const HttpSettings& settings,
                               std::uint64_t max_body);

// Whether `text` parses as an absolute URL with a scheme and a host.
bool is_valid_url(std::string_view text);
// The scheme in lower case, or an error when the text is not a valid URL.
Result<std::string> url_scheme(std::string_view text);

// The standard reason phrase of a status code ("Not Found"), empty for an unknown code.
std::string_view standard_reason_phrase(long status);

// Whether the status is one of success, 200 to 299.
constexpr bool success_status(long status) { return status >= 200 && status <= 299; }

// Case-insensitive look-up of a header by name.
const std::string* find_header(const Headers& headers, std::string_view name);

}  // namespace platform::updater
