// The update download (updater.cpp) against the loopback HTTPS server: verified chunks, headers, failures.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/native/platform/updater/net_helpers.hpp"

using namespace platform::updater;
using namespace updater_test;
using nlohmann::json;

namespace {

// Checks that a download delivers the exact bytes with both a Content-Length and chunked transfer,
// and with both signature forms, and that the callbacks run in order.
TEST(Download, DeliversTheVerifiedPackageChunkByChunk) {
    auto& fx = fixture();
    const Package p = make_package("pkg-sized.bin", 700000);
    // The second package is re-signed with the legacy flag, so verification must accept that form
    // as well.
    const Package legacy = [&] {
        Package l = make_package("pkg-legacy.bin", 300001);
        l.signature = fx.key.sign(l.file, /*legacy=*/true);
        return l;
    }();
    // `/sized.bin` sends a Content-Length. `/chunked.bin` sends none and waits 1 ms between
    // chunks. Both serve the same file.
    fx.server->set_routes({{"/sized.bin", {{"bodyFile", p.file}}},
                           {"/chunked.bin", {{"bodyFile", p.file}, {"noContentLength", true}, {"chunkDelayMs", 1}}},
                           {"/legacy.bin", {{"bodyFile", legacy.file}}}});
    struct Case {
        std::string path;
        // Points at `p` or `legacy`, both of which outlive the loop.
        const Package* package;
        // Says whether the total passed to each chunk callback must be the file size or empty.
        bool sized;
    };
    for (const Case& c :
         std::vector<Case>{{"/sized.bin", &p, true}, {"/chunked.bin", &p, false}, {"/legacy.bin", &legacy, true}}) {
        SCOPED_TRACE(c.path);
        Observed o;
        // `observe` records every chunk length, total and end call into `o`.
        auto bytes = observe(update_for(fx.server->url(c.path), c.package->signature), o);
        ASSERT_TRUE(bytes.ok()) << bytes.error().message();
        EXPECT_EQ(*bytes, c.package->bytes);
        // More than one chunk callback: a file of hundreds of kilobytes is expected to arrive in
        // pieces.
        EXPECT_GT(o.lengths.size(), 1u);
        EXPECT_EQ(o.sum(), c.package->bytes.size());
        // The end callback runs exactly once, and no chunk callback comes after it.
        EXPECT_EQ(o.ends, 1);
        EXPECT_FALSE(o.chunk_after_end);
        // With a Content-Length every total equals the size, for example 700000. Without one every
        // total is empty.
        for (const auto& total : o.totals) {
            if (c.sized)
                EXPECT_EQ(total, c.package->bytes.size());
            else
                EXPECT_FALSE(total.has_value());
        }
    }
}

// Checks that a download sends the update's headers along with a default Accept and the
// User-Agent.
TEST(Download, SendsTheUpdateHeadersWithAcceptAndUserAgent) {
    auto& fx = fixture();
    const Package p = make_package("pkg-headers.bin", 1000);
    fx.server->set_routes({{"/h.bin", {{"bodyFile", p.file}}}});
    struct Case {
        Headers headers;
        std::string accept;
    };
    // A custom header leaves the default `application/octet-stream` Accept in place. An `Accept`
    // in the update's headers replaces it.
    for (const Case& c : std::vector<Case>{{{{"X-Token", "abc"}}, "application/octet-stream"},
                                           {{{"Accept", "application/x-package"}}, "application/x-package"}}) {
        fx.server->clear_log();
        Update u = update_for(fx.server->url("/h.bin"), p.signature);
        u.headers = c.headers;
        // Both callbacks are empty, so only the request the server logged is checked.
        ASSERT_TRUE(download(u, {}, {}).ok());
        const json log = fx.server->log();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0]["headers"]["accept"], c.accept);
        EXPECT_EQ(log[0]["headers"]["user-agent"], user_agent());
        // Only the first case carries `X-Token`.
        if (find_header(c.headers, "x-token")) {
            EXPECT_EQ(log[0]["headers"]["x-token"], "abc");
        }
    }
}

// Checks that each kind of failure gives its own error text: HTTP status, wrong signature or key,
// unreadable signature or key, and a body cut short.
TEST(Download, FailuresCarryTheirReason) {
    auto& fx = fixture();
    const Package p = make_package("pkg-fail.bin", 200000);
    // Signed with the fixture's second key, so the signature is well formed but made with a key
    // that is not configured.
    const Package by_other = make_package("pkg-other.bin", 5000, &fx.other_key);
    auto tampered = p.bytes;
    // Flips one bit inside the 200000-byte file. The length stays the same, so only signature
    // verification can catch the change.
    tampered[123456] ^= 0x10;
    const std::string tampered_file = fx.dir.file("pkg-tampered.bin");
    write_bytes(tampered_file, tampered);
    fx.server->set_routes({
        {"/missing.bin", {{"status", 404}, {"body", "Not Found"}}},
        {"/gone.bin", {{"status", 410}}},
        {"/busy.bin", {{"status", 503}, {"bodyFile", p.file}}},
        {"/tampered.bin", {{"bodyFile", tampered_file}}},
        {"/other.bin", {{"bodyFile", by_other.file}}},
        {"/good.bin", {{"bodyFile", p.file}}},
        {"/truncated.bin", {{"bodyFile", p.file}, {"truncateAfter", 100000}}},
        {"/truncated-chunked.bin", {{"bodyFile", p.file}, {"truncateAfter", 100000}, {"noContentLength", true}}},
    });
    // `Exact` compares the whole message. `Contains` looks for a part of it. `CutShort` rebuilds
    // the message from the count of bytes that arrived.
    enum Match { Exact, Contains, CutShort };
    struct Case {
        std::string name, path, signature, error;
        Match match = Contains;
    };
    // A cut-off body fails in the transport, before any signature is looked at; the message
    // counts what arrived.
    const std::string cut_short = "the connection closed before the whole body arrived";
    // Status failures have fixed messages that include the reason phrase. A 503 fails even though
    // it has a full package body.
    const std::vector<Case> cases = {
        {"404", "/missing.bin", p.signature, "Download request failed with status: 404 Not Found", Exact},
        {"410", "/gone.bin", p.signature, "Download request failed with status: 410 Gone", Exact},
        {"503 with a body", "/busy.bin", p.signature, "Download request failed with status: 503 Service Unavailable",
         Exact},
        {"a tampered package", "/tampered.bin", p.signature, "signature does not match the data"},
        {"a signature by another key", "/other.bin", by_other.signature, "not with the configured key"},
        {"an undecodable signature", "/good.bin", "not base64 at all", "invalid signature"},
        {"a truncated body", "/truncated.bin", p.signature, " of 200000 bytes)", CutShort},
        {"a truncated chunked body", "/truncated-chunked.bin", p.signature, " bytes received)", CutShort},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Observed o;
        const std::string url = fx.server->url(c.path);
        // The update's URL and signature come from the row. The key is the fixture's.
        auto r = observe(update_for(url, c.signature), o);
        ASSERT_FALSE(r.ok());
        if (c.match == Exact) {
            EXPECT_EQ(r.error().message(), c.error);
        } else if (c.match == Contains) {
            EXPECT_NE(r.error().message().find(c.error), std::string::npos) << r.error().message();
        } else {
            // For example, if 98304 bytes arrived the message ends "(98304 of 200000 bytes)" for
            // the sized route and "(98304 bytes received)" for the chunked one.
            EXPECT_EQ(r.error().message(),
                      "request to " + url + " failed: " + cut_short + " (" + std::to_string(o.sum()) + c.error);
            // The transfer stopped early: fewer bytes than the file's size reached the callbacks.
            EXPECT_LT(o.sum(), p.bytes.size());
            EXPECT_EQ(o.ends, 0) << "the end callback ran for a body cut short";
        }
    }
    // A key that cannot be read fails the download too.
    Update bad_key = update_for(fx.server->url("/good.bin"), p.signature);
    // A public key string that cannot be read as a key.
    bad_key.pubkey = "AAAA";
    auto r = download(bad_key, {}, {});
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().message().find("invalid public key"), std::string::npos) << r.error().message();
}

// Checks that an exception thrown in either callback becomes the download's error, with the
// exception's text kept.
TEST(Download, ACallbackThatThrowsFailsTheDownloadInsteadOfTheProcess) {
    auto& fx = fixture();
    const Package p = make_package("pkg-throw.bin", 50000);
    fx.server->set_routes({{"/t.bin", {{"bodyFile", p.file}}}});
    const Update u = update_for(fx.server->url("/t.bin"), p.signature);
    // The chunk callback throws on its first call, and its message reaches the returned error.
    auto r = download(u, [](std::size_t, std::optional<std::uint64_t>) { throw std::runtime_error("boom"); }, {});
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().message().find("boom"), std::string::npos) << r.error().message();
    // Here the end callback throws instead, after every chunk has been delivered.
    auto e = download(u, {}, [] { throw std::runtime_error("end boom"); });
    ASSERT_FALSE(e.ok());
    EXPECT_NE(e.error().message().find("end boom"), std::string::npos) << e.error().message();
}

// Runs a whole update: a check on the manifest, then a download from the URL the manifest names,
// on the same server.
TEST(Download, ACheckedUpdateDownloadsFromItsManifest) {
    auto& fx = fixture();
    const Package p = make_package("pkg-e2e.bin", 123457);
    // The manifest route has no status or headers. Its package URL and signature point at
    // `/dl/pkg.bin` on this server.
    fx.server->set_routes({
        {latest_path(),
         {{"body",
           json{{"version", "0.16.0"},
                {"platforms", {{"linux-x86_64", {{"url", fx.server->url("/dl/pkg.bin")}, {"signature", p.signature}}}}}}
               .dump()}}},
        {"/dl/pkg.bin", {{"bodyFile", p.file}}},
    });
    auto updater = test_builder("0.15.10608", fx.server->url(latest_path())).build();
    ASSERT_TRUE(updater.ok()) << updater.error().message();
    auto update = updater->check();
    ASSERT_TRUE(update.ok() && update->has_value()) << (update.ok() ? "no update" : update.error().message());
    std::uint64_t received = 0;
    // The updater's own `download` is used. The running count lets the test compare the bytes
    // delivered with the file's size.
    auto bytes = updater->download(**update, [&](std::size_t n, std::optional<std::uint64_t>) { received += n; }, {});
    ASSERT_TRUE(bytes.ok()) << bytes.error().message();
    EXPECT_EQ(*bytes, p.bytes);
    EXPECT_EQ(received, p.bytes.size());
}

}  // namespace
