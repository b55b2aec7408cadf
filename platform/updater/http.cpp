// The updater's HTTPS client over libcurl.
#include "platform/updater/http.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
#include <mutex>
#include <sstream>

#include <sys/mman.h>

#include <curl/curl.h>

#include "platform/base/owned.hpp"
#include "platform/base/text.hpp"

namespace platform::updater {

namespace {

// curl_global_init must run once per process before other libcurl use; call_once runs it for the
// first caller and makes concurrent first callers wait.
void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

using EasyPtr = detail::Owned<CURL, curl_easy_cleanup>;
using SlistPtr = detail::Owned<curl_slist, curl_slist_free_all>;
using UrlPtr = detail::Owned<CURLU, curl_url_cleanup>;
using CurlStringPtr = detail::Owned<char, curl_free>;

// Digits only: no sign, spaces or empty text. "18446744073709551615" parses, while
// "18446744073709551616" fails the overflow test on its last digit, since 1844674407370955161 >
// (UINT64_MAX - 6) / 10.
std::optional<std::uint64_t> parse_decimal_u64(std::string_view s) {
    if (s.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto d = static_cast<std::uint64_t>(c - '0');
        if (v > (UINT64_MAX - d) / 10) return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

// Shared by on_header and on_body through libcurl's user pointer; it lives on http_get's stack for
// the one curl_easy_perform.
struct TransferState {
    const BodySink* sink = nullptr;
    std::uint64_t max_body = 0;
    ResponseHead head;
    std::uint64_t received = 0;  // body bytes of the final response
    bool stopped = false;
    bool too_large = false;                  // the body passed max_body
    std::optional<std::uint64_t> announced;  // a Content-Length above max_body, refused unread
    std::string sink_error;                  // an exception thrown by the sink, kept from crossing libcurl
};

// libcurl calls this once per head line, the status line and the closing blank line included;
// answering anything but `len` aborts the transfer.
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* st = static_cast<TransferState*>(user);
    const size_t len = size * count;
    const std::string_view line(data, len);
    if (line.starts_with("HTTP/")) {
        // A new response (after a redirect or an interim answer): forget the previous one.
        st->head = ResponseHead{};
        st->received = 0;
        // From "HTTP/2 200\r\n", rest is "200\r\n" with no further space, so the status is 200 and
        // the reason stays empty, to be filled from standard_reason_phrase later.
        std::string_view rest =
            line.substr(line.find(' ') == std::string_view::npos ? line.size() : line.find(' ') + 1);
        const auto sp = rest.find(' ');
        const auto code = parse_decimal_u64(trim(rest.substr(0, sp)));
        // A code of four or more digits is not taken, leaving the status at its default.
        if (code && *code < 1000) st->head.status = static_cast<long>(*code);
        if (sp != std::string_view::npos) st->head.reason = std::string(trim(rest.substr(sp + 1)));
        return len;
    }
    if (trim(line).empty()) {
        // The end of a head. A transfer coding frames the body itself; libcurl then ignores a
        // Content-Length, and so must everyone who reads the head as the expected total.
        if (find_header(st->head.headers, "transfer-encoding")) st->head.content_length.reset();
        // Only a success status is refused by its announced length here; other bodies are still
        // bounded by max_body in on_body. Answering 0 ends the transfer with a write error, which
        // http_get reports through `announced`.
        if (success_status(st->head.status) && st->head.content_length && *st->head.content_length > st->max_body) {
            st->announced = st->head.content_length;
            return 0;  // refused before a byte of the body is read
        }
        return len;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return len;
    const std::string_view name = trim(line.substr(0, colon));
    const std::string_view value = trim(line.substr(colon + 1));
    st->head.headers.emplace_back(std::string(name), std::string(value));
    // A repeated Content-Length overwrites the earlier one, and an unparsable value clears it.
    if (iequals(name, "content-length")) st->head.content_length = parse_decimal_u64(value);
    return len;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* st = static_cast<TransferState*>(user);
    const size_t len = size * count;
    // Runs on each chunk but fills the reason only while it is empty, e.g. "OK" for a 200 whose
    // status line gave none.
    if (st->head.reason.empty()) st->head.reason = std::string(standard_reason_phrase(st->head.status));
    // received never passes max_body, so the subtraction cannot wrap. With max_body 100, received
    // 90 and a chunk of 20, 20 > 10 marks the body too large.
    if (len > st->max_body - st->received) {
        st->too_large = true;
        return CURL_WRITEFUNC_ERROR;
    }
    st->received += len;
    // Exceptions are caught here because they must not unwind through libcurl's C frames; the
    // message is reported after the transfer.
    try {
        if (!(*st->sink)(st->head, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data), len))) {
            // A sink answering false ends the transfer early; http_get treats the resulting write
            // error as success with `stopped` set.
            st->stopped = true;
            return CURL_WRITEFUNC_ERROR;
        }
    } catch (const std::exception& e) {
        st->sink_error = e.what();
        return CURL_WRITEFUNC_ERROR;
    } catch (...) {
        st->sink_error = "unknown error";
        return CURL_WRITEFUNC_ERROR;
    }
    return len;
}

// A body of tens of megabytes costs a page fault per 4 KiB when first written; huge pages cut
// that by a factor of 512 where the kernel offers them on request.
void advise_huge_pages(void* data, std::size_t size) {
    // Begin rounds up and end rounds down to 2 MiB boundaries, so only whole aligned huge pages
    // inside the buffer are advised. Any buffer of at least 4 MiB holds one.
    constexpr std::uintptr_t kHuge = 2 * 1024 * 1024;
    if (size < 2 * kHuge) return;
    // For 5 MiB at 0x10000100, begin is 0x10200000 and end is 0x10400000, so one 2 MiB page is
    // advised.
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kHuge - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

Result<std::string> read_file(const std::string& path) {
    // errno is cleared first so that a stale value is not reported; the message carries strerror
    // only when opening set errno.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        const int err = errno;  // the stream does not promise one
        return make_error("cannot read the CA file " + path + (err ? std::string(": ") + std::strerror(err) : ""));
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

// Fills the reason for status lines that carry none, as in HTTP/2; unknown codes answer an empty
// phrase.
std::string_view standard_reason_phrase(long status) {
    switch (status) {
        case 100:
            return "Continue";
        case 101:
            return "Switching Protocols";
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 202:
            return "Accepted";
        case 203:
            return "Non-Authoritative Information";
        case 204:
            return "No Content";
        case 205:
            return "Reset Content";
        case 206:
            return "Partial Content";
        case 300:
            return "Multiple Choices";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 304:
            return "Not Modified";
        case 307:
            return "Temporary Redirect";
        case 308:
            return "Permanent Redirect";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 402:
            return "Payment Required";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 406:
            return "Not Acceptable";
        case 407:
            return "Proxy Authentication Required";
        case 408:
            return "Request Timeout";
        case 409:
            return "Conflict";
        case 410:
            return "Gone";
        case 411:
            return "Length Required";
        case 412:
            return "Precondition Failed";
        case 413:
            return "Payload Too Large";
        case 414:
            return "URI Too Long";
        case 415:
            return "Unsupported Media Type";
        case 416:
            return "Range Not Satisfiable";
        case 417:
            return "Expectation Failed";
        case 418:
            return "I'm a teapot";
        case 421:
            return "Misdirected Request";
        case 422:
            return "Unprocessable Entity";
        case 425:
            return "Too Early";
        case 426:
            return "Upgrade Required";
        case 428:
            return "Precondition Required";
        case 429:
            return "Too Many Requests";
        case 431:
            return "Request Header Fields Too Large";
        case 451:
            return "Unavailable For Legal Reasons";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        case 505:
            return "HTTP Version Not Supported";
        case 511:
            return "Network Authentication Required";
        default:
            return "";
    }
}

// The first header whose name matches, ignoring case. The pointer points into `headers` and lasts
// while that vector is unchanged.
const std::string* find_header(const Headers& headers, std::string_view name) {
    for (const auto& [n, v] : headers)
        if (iequals(n, name)) return &v;
    return nullptr;
}

Result<std::string> url_scheme(std::string_view text) {
    global_init();
    // c_str() would end the text at an embedded NUL, so libcurl would parse a shorter URL than the
    // one given.
    if (text.find('\0') != std::string_view::npos) return make_error("the URL contains a NUL character");
    UrlPtr url(curl_url());
    if (!url) return make_error("out of memory");
    const std::string s(text);
    // CURLU_NON_SUPPORT_SCHEME lets any scheme parse, so callers get the scheme and decide for
    // themselves.
    if (const CURLUcode rc = curl_url_set(url.get(), CURLUPART_URL, s.c_str(), CURLU_NON_SUPPORT_SCHEME);
        rc != CURLUE_OK)
        return make_error("\"" + s + "\" is not a valid URL: " + curl_url_strerror(rc));
    CurlStringPtr host;
    if (curl_url_get(url.get(), CURLUPART_HOST, host.out(), 0) != CURLUE_OK || !host)
        return make_error("\"" + s + "\" is not a valid URL: it has no host");
    // libcurl can hand back an empty host string, which is refused like a missing one.
    if (host.get()[0] == '\0') return make_error("\"" + s + "\" is not a valid URL: it has no host");
    CurlStringPtr scheme;
    if (curl_url_get(url.get(), CURLUPART_SCHEME, scheme.out(), 0) != CURLUE_OK || !scheme)
        return make_error("\"" + s + "\" is not a valid URL: it has no scheme");
    return ascii_lower(scheme.get());
}

// True for any scheme that has a host, not only https.
bool is_valid_url(std::string_view text) { return url_scheme(text).ok(); }

// Sends one GET, following redirects, and streams the final response's body to `sink`. Answers the
// head and whether the sink stopped early. Size, truncation, slowness and sink failures each get
// their own message.
Result<Transfer> http_get(const std::string& url, const Headers& headers, const HttpSettings& settings,
                          std::uint64_t max_body, const BodySink& sink) {
    global_init();
    PLATFORM_TRY(const auto scheme, url_scheme(url));
    if (scheme != "https") return make_error("refusing to fetch " + url + ": only https is allowed");

    EasyPtr easy(curl_easy_init());
    if (!easy) return make_error("could not create an HTTP request");
    CURL* c = easy.get();

    SlistPtr list;
    for (const auto& [name, value] : headers) {
        // An empty value needs the "Name;" form, or libcurl would drop the header.
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        // On failure libcurl answers null and leaves the old list intact; it is still owned by
        // `list` and freed on return.
        curl_slist* next = curl_slist_append(list.get(), line.c_str());
        if (!next) return make_error("out of memory");
        (void)list.release();  // the appended list holds it
        list.reset(next);
    }

    // The system store stays trusted besides the extra CAs. Where libcurl has a hashed CA folder
    // (looked up lazily, certificate by certificate) the extra file replaces only the bundle;
    // otherwise libcurl gets one PEM bundle holding the system's certificates and the extra ones.
    std::string ca_bundle;
    bool extra_as_file = false;
    if (!settings.extra_ca_files.empty()) {
        std::string extra;
        for (const auto& file : settings.extra_ca_files) {
            PLATFORM_TRY(const auto pem, read_file(file));
            extra += pem;
            extra += "\n";
        }
        char* default_path = nullptr;
        // libcurl's built-in default CA folder and bundle, as set when it was built; either may be
        // unset.
        curl_easy_getinfo(c, CURLINFO_CAPATH, &default_path);
        if (default_path && *default_path && settings.extra_ca_files.size() == 1) {
            extra_as_file = true;
        } else {
            char* default_ca = nullptr;
            curl_easy_getinfo(c, CURLINFO_CAINFO, &default_ca);
            if (default_ca && *default_ca) {
                // If the system bundle cannot be read, the blob holds only the extra certificates.
                if (auto sys = read_file(default_ca)) ca_bundle = std::move(*sys) + "\n";
            }
            ca_bundle += extra;
        }
    }

    TransferState st;
    st.sink = &sink;
    st.max_body = max_body;
    // libcurl writes its detailed message here during the transfer, so the buffer must outlive
    // curl_easy_perform.
    char errbuf[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    // Stops libcurl from using signals, such as an alarm for name-lookup time-outs, which would
    // reach the whole process.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // https both for the first request and for every redirect, so a redirect cannot move the
    // transfer to plain http.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    // An eleventh redirect fails the transfer and is reported by the general failure branch below.
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(settings.connect_timeout.count()));
    // A rate below low_speed_limit bytes per second for low_speed_time seconds aborts with
    // CURLE_OPERATION_TIMEDOUT.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, settings.low_speed_limit);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(settings.low_speed_time.count()));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list.get());
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &st);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &st);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    // CURL_BLOB_NOCOPY makes libcurl read ca_bundle in place, which holds because the string lives
    // until this function returns.
    curl_blob blob{ca_bundle.data(), ca_bundle.size(), CURL_BLOB_NOCOPY};
    if (extra_as_file)
        curl_easy_setopt(c, CURLOPT_CAINFO, settings.extra_ca_files.front().c_str());
    else if (!ca_bundle.empty())
        curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &blob);

    const CURLcode rc = curl_easy_perform(c);
    // Sink errors and size refusals are checked before `rc`, since libcurl reports all of them as
    // the same write error.
    if (!st.sink_error.empty()) return make_error("error while receiving " + url + ": " + st.sink_error);
    if (st.too_large || st.announced) {
        const std::string announced = st.announced ? " (it announces " + std::to_string(*st.announced) + ")" : "";
        return make_error("the response from " + url + " is larger than " + std::to_string(max_body) + " bytes" +
                          announced);
    }
    if (rc == CURLE_PARTIAL_FILE) {
        // Told apart from every other failure: a body cut short must never pass for a whole one.
        const std::string count = st.head.content_length ? std::to_string(st.received) + " of " +
                                                               std::to_string(*st.head.content_length) + " bytes"
                                                         : std::to_string(st.received) + " bytes received";
        return make_error("request to " + url + " failed: the connection closed before the whole body arrived (" +
                          count + ")");
    }
    // The TLS handshake time stays 0 until a secure connection exists, so a connect time-out falls
    // through to the general branch.
    curl_off_t secured = 0;
    curl_easy_getinfo(c, CURLINFO_APPCONNECT_TIME_T, &secured);
    // No overall time-out is set, so a time-out on an established connection is the rate check.
    if (rc == CURLE_OPERATION_TIMEDOUT && secured > 0)
        return make_error("request to " + url + " failed: the transfer is too slow, less than " +
                          std::to_string(settings.low_speed_limit) + " bytes per second for " +
                          std::to_string(settings.low_speed_time.count()) + " seconds");
    // A write error caused by the sink answering false is the expected end of a stopped transfer,
    // not a failure.
    if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && st.stopped)) {
        const std::string detail = errbuf[0] ? std::string(trim(errbuf)) : curl_easy_strerror(rc);
        return make_error("request to " + url + " failed: " + detail);
    }
    // libcurl's code of the last response replaces the parsed one when it has one; the reason is
    // then filled if still empty.
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status != 0) st.head.status = status;
    if (st.head.reason.empty()) st.head.reason = std::string(standard_reason_phrase(st.head.status));
    // The body itself has gone to the sink; only the head and the stop flag come back.
    return Transfer{std::move(st.head), st.stopped};
}

void reserve_body(std::vector<std::uint8_t>& body, const ResponseHead& head, std::uint64_t max_body) {
    // A larger announced length is refused before the body is read; the bound holds regardless.
    if (!head.content_length || !body.empty()) return;
    // Reserves on the first chunk only, when the length is known, capped at max_body. A
    // non-success response announcing 30 MB with a 10 MB limit reserves 10 MB.
    body.reserve(static_cast<std::size_t>(std::min(*head.content_length, max_body)));
    advise_huge_pages(body.data(), body.capacity());
}

// Collects the whole body in memory. Its sink always answers true, so the transfer never stops
// early.
Result<Response> http_get_body(const std::string& url, const Headers& headers, const HttpSettings& settings,
                               std::uint64_t max_body) {
    std::vector<std::uint8_t> body;
    BodySink sink = [&](const ResponseHead& head, std::span<const std::uint8_t> chunk) {
        reserve_body(body, head, max_body);
        body.insert(body.end(), chunk.begin(), chunk.end());
        return true;
    };
    PLATFORM_TRY(auto t, http_get(url, headers, settings, max_body, sink));
    return Response{std::move(t.head), std::move(body)};
}

}  // namespace platform::updater
