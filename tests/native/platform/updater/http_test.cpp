// http.cpp: URL validity, the trusted certificates, redirects, silent servers, lengths, reason phrases.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "tests/native/platform/updater/net_helpers.hpp"

using namespace platform::updater;
using namespace updater_test;
using nlohmann::json;

namespace {

// Trusts one extra CA file in addition to the system store. All other settings keep their
// defaults.
HttpSettings trusting(const std::string& ca) {
    HttpSettings s;
    s.extra_ca_files = {ca};
    return s;
}

// Checks that `is_valid_url` judges syntax only, so an http URL is valid, and that `url_scheme`
// lowercases the scheme.
TEST(Http, UrlValidity) {
    // The port 99999 is out of range. The last string is built with an explicit length of 12 so
    // that the embedded NUL stays in it.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"https://play.example.net/updates/live/latest.json", true},
        {"https://127.0.0.1:8443/x", true},
        {"https://[::1]:8443/x", true},
        {"http://example.net/", true},  // valid, though not https
        {"not a url", false},
        {"", false},
        {"https://", false},
        {"https://host:99999/", false},
        {"/updates/live/latest.json", false},
        {std::string("https://a\0b/", 12), false},
    };
    for (const auto& [url, valid] : cases) {
        SCOPED_TRACE(url);
        EXPECT_EQ(is_valid_url(url), valid);
    }
    // `value_or("")` turns a missing scheme into an empty string, which would fail the comparison.
    EXPECT_EQ(url_scheme("HTTPS://Example.net/").value_or(""), "https");
}

// Checks that a server is trusted only through the system store or a configured CA file, and that
// an unreadable CA file fails the request.
TEST(Http, TrustsOnlyTheSystemStoreAndTheExtraCa) {
    auto& fx = fixture();
    fx.server->set_routes({{"/ok", {{"body", "fine"}}}});
    fx.untrusted_server->set_routes({{"/ok", {{"body", "fine"}}}});

    // The fixture's server is trusted only through its CA file, so this shows the extra CA being
    // used.
    auto good = http_get_body(fx.server->url("/ok"), {}, trusting(fx.ca), 1024);
    ASSERT_TRUE(good.ok()) << good.error().message();
    EXPECT_EQ(good->head.status, 200);
    EXPECT_EQ(std::string(good->body.begin(), good->body.end()), "fine");

    struct Case {
        std::string name, url;
        HttpSettings settings;
    };
    // One server's CA is unknown. The other has a CA that no setting adds, because the settings
    // are empty.
    const std::vector<Case> cases = {
        {"a certificate of an unknown CA", fx.untrusted_server->url("/ok"), trusting(fx.ca)},
        {"the test CA is not in the system store", fx.server->url("/ok"), HttpSettings{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = http_get_body(c.url, {}, c.settings, 1024);
        ASSERT_FALSE(r.ok());
        // A trust failure names the URL and mentions a certificate.
        EXPECT_NE(r.error().message().find("request to " + c.url + " failed"), std::string::npos)
            << r.error().message();
        EXPECT_NE(r.error().message().find("certificate"), std::string::npos) << r.error().message();
    }
    // The untrusted server is fine once its own CA is trusted: the failures above are about trust.
    EXPECT_TRUE(http_get_body(fx.untrusted_server->url("/ok"), {}, trusting(fx.untrusted_ca), 1024).ok());

    // The CA file does not exist, so the error must include the system's text for ENOENT.
    auto missing_ca = http_get_body(fx.server->url("/ok"), {}, trusting(fx.dir.file("no-such-ca.pem")), 1024);
    ASSERT_FALSE(missing_ca.ok());
    EXPECT_NE(missing_ca.error().message().find("cannot read the CA file"), std::string::npos)
        << missing_ca.error().message();
    EXPECT_NE(missing_ca.error().message().find(std::strerror(ENOENT)), std::string::npos)
        << missing_ca.error().message();
}

// Checks that absolute and relative redirects to https are followed, and that a redirect to http
// or a plain http URL fails.
TEST(Http, FollowsRedirectsOnlyToHttps) {
    auto& fx = fixture();
    // The port is used to build an http URL to the same server.
    const std::string port = std::to_string(fx.server->port());
    fx.server->set_routes({
        {"/to-https", {{"status", 302}, {"headers", {{"Location", fx.server->url("/target")}}}}},
        {"/to-relative", {{"status", 307}, {"headers", {{"Location", "/target"}}}}},
        {"/to-http", {{"status", 301}, {"headers", {{"Location", "http://127.0.0.1:" + port + "/target"}}}}},
        {"/target", {{"status", 200}, {"body", "arrived"}}},
    });
    // An absolute https Location and a relative one both end at `/target` with 200 OK.
    for (const std::string path : {"/to-https", "/to-relative"}) {
        SCOPED_TRACE(path);
        auto r = http_get_body(fx.server->url(path), {}, trusting(fx.ca), 1024);
        ASSERT_TRUE(r.ok()) << r.error().message();
        EXPECT_EQ(r->head.status, 200);
        EXPECT_EQ(r->head.reason, "OK");
        EXPECT_EQ(std::string(r->body.begin(), r->body.end()), "arrived");
    }
    // A 301 to an http URL fails rather than being followed.
    auto r = http_get_body(fx.server->url("/to-http"), {}, trusting(fx.ca), 1024);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().message().find("failed"), std::string::npos) << r.error().message();

    // A plain http URL is refused with "only https" in the error.
    auto plain = http_get_body("http://127.0.0.1:" + port + "/target", {}, trusting(fx.ca), 1024);
    ASSERT_FALSE(plain.ok());
    EXPECT_NE(plain.error().message().find("only https"), std::string::npos) << plain.error().message();
}

TEST(Http, ASilentServerIsCutOff) {
    auto& fx = fixture();
    // Far longer than the cut-off: if the cut-off did not work the request would succeed.
    fx.server->set_routes({{"/silent", {{"delayMs", 60000}, {"body", "late"}}},
                           {"/stalls", {{"body", "ab"}, {"chunkSize", 1}, {"chunkDelayMs", 60000}}}});
    // With a one-second low-speed time, the cut-off comes long before either route would finish.
    HttpSettings s = trusting(fx.ca);
    s.low_speed_time = std::chrono::seconds(1);
    // `/silent` sends nothing for a minute. `/stalls` sends one byte, then waits a minute before
    // the next.
    for (const std::string path : {"/silent", "/stalls"}) {
        SCOPED_TRACE(path);
        // The size limit is 1 MiB, so the two-byte body cannot trip it, and only the stall can end
        // the request.
        auto r = http_get_body(fx.server->url(path), {}, s, 1 << 20);
        ASSERT_FALSE(r.ok());
        EXPECT_NE(r.error().message().find("too slow"), std::string::npos) << r.error().message();
    }
}

// Checks that `content_length` is set for a sized answer and empty for a chunked one, and that a
// body over the limit fails.
TEST(Http, ReportsContentLengthOnlyWhenItIsADecimalNumber) {
    auto& fx = fixture();
    fx.server->set_routes({{"/sized", {{"body", "12345"}}},
                           {"/chunked", {{"body", "12345"}, {"noContentLength", true}}},
                           {"/limit", {{"body", std::string(2000, 'y')}}}});
    auto sized = http_get_body(fx.server->url("/sized"), {}, trusting(fx.ca), 100);
    ASSERT_TRUE(sized.ok()) << sized.error().message();
    // "12345" is 5 bytes, so the header reads 5.
    EXPECT_EQ(sized->head.content_length, 5u);
    auto chunked = http_get_body(fx.server->url("/chunked"), {}, trusting(fx.ca), 100);
    ASSERT_TRUE(chunked.ok()) << chunked.error().message();
    // Without the header the length stays empty, and the body still arrives in full, 5 bytes.
    EXPECT_FALSE(chunked->head.content_length);
    EXPECT_EQ(chunked->body.size(), 5u);
    // 2000 bytes against a 1000-byte limit fails, and the error names the limit.
    auto limited = http_get_body(fx.server->url("/limit"), {}, trusting(fx.ca), 1000);
    ASSERT_FALSE(limited.ok());
    EXPECT_NE(limited.error().message().find("larger than 1000 bytes"), std::string::npos) << limited.error().message();
}

TEST(Http, StandardReasonPhrases) {
    const std::vector<std::pair<long, std::string>> cases = {
        {200, "OK"}, {204, "No Content"}, {404, "Not Found"}, {500, "Internal Server Error"}, {299, ""}, {0, ""}};
    for (const auto& [code, phrase] : cases) EXPECT_EQ(standard_reason_phrase(code), phrase) << code;
}

}  // namespace
