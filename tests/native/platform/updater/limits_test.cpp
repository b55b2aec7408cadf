// What a server can make the updater hold or wait for: the package is bounded in size, and a
// check or download that moves too little data fails instead of holding the player forever.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "build_config.hpp"
#include "tests/native/platform/updater/net_helpers.hpp"

using namespace platform::updater;
using namespace updater_test;
using nlohmann::json;

namespace {

constexpr std::uint64_t kLimit = 1024 * 1024;

// A manifest offering the package at `path` of the fixture server.
json manifest_route(const std::string& path, const std::string& signature) {
    auto& fx = fixture();
    const json m = {{"version", "1.0.0"},
                    {"platforms", {{"linux-x86_64", {{"url", fx.server->url(path)}, {"signature", signature}}}}}};
    return {{"body", m.dump()}};
}

// The update the builder's updater finds at the manifest route (set by the caller).
Update checked(UpdaterBuilder builder) {
    auto updater = builder.build();
    EXPECT_TRUE(updater.ok()) << updater.error().message();
    if (!updater.ok()) return {};
    auto update = updater->check();
    EXPECT_TRUE(update.ok() && update->has_value()) << (update.ok() ? "no update" : update.error().message());
    return update.ok() && update->has_value() ? **update : Update{};
}

// A file of `size` zero bytes that takes no room on disk.
std::string sparse_file(const std::string& name, std::uint64_t size) {
    const std::string path = fixture().dir.file(name);
    write_bytes(path, {});
    EXPECT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
    return path;
}

TEST(Limits, AnUpdaterTakesItsBoundsFromTheBuildAndTheBuilder) {
    auto& fx = fixture();
    fx.server->set_routes({{latest_path(), manifest_route("/pkg.bin", "sig")}});
    const Update by_default = checked(test_builder("0.15.10608", fx.server->url(latest_path())));
    EXPECT_EQ(by_default.max_package, build_config::updater_max_package);
    EXPECT_EQ(by_default.http.low_speed_limit, 1024);
    EXPECT_EQ(by_default.http.low_speed_time, std::chrono::seconds(60));

    auto builder = test_builder("0.15.10608", fx.server->url(latest_path()));
    builder.max_package(kLimit).low_speed_timeout(std::chrono::seconds(5));
    const Update bounded = checked(std::move(builder));
    EXPECT_EQ(bounded.max_package, kLimit);
    EXPECT_EQ(bounded.http.low_speed_limit, 1024);
    EXPECT_EQ(bounded.http.low_speed_time, std::chrono::seconds(5));
}

TEST(Limits, APackageAboveTheLimitFailsAndNothingPastTheLimitIsKept) {
    auto& fx = fixture();
    // 64 times the limit stands in for a body without end: the client cannot tell them apart
    // before the limit, and without one it would take the whole and fail only at the signature.
    const std::uint64_t huge = 64 * kLimit;
    const std::string endless = sparse_file("endless.bin", huge);
    const Package fits = make_package("pkg-fits.bin", kLimit);
    json routes = {
        {"/endless.bin", {{"bodyFile", endless}, {"noContentLength", true}}},
        {"/announced.bin", {{"bodyFile", endless}}},
        {"/fits.bin", {{"bodyFile", fits.file}}},
    };
    struct Case {
        std::string name, path, error;  // error empty: the download succeeds
        bool body_read;
    };
    const std::string larger = " is larger than " + std::to_string(kLimit) + " bytes";
    const std::vector<Case> cases = {
        {"a body without a length", "/endless.bin", larger, true},
        {"a length above the limit is refused before the body", "/announced.bin",
         larger + " (it announces " + std::to_string(huge) + ")", false},
        {"a package of exactly the limit", "/fits.bin", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        routes[latest_path()] = manifest_route(c.path, fits.signature);
        fx.server->set_routes(routes);
        auto builder = test_builder("0.15.10608", fx.server->url(latest_path()));
        builder.max_package(kLimit);
        const Update u = checked(std::move(builder));
        Observed o;
        auto bytes = observe(u, o);
        EXPECT_LE(o.sum(), kLimit);
        if (c.error.empty()) {
            ASSERT_TRUE(bytes.ok()) << bytes.error().message();
            EXPECT_EQ(*bytes, fits.bytes);
            continue;
        }
        ASSERT_FALSE(bytes.ok());
        EXPECT_EQ(bytes.error().message(), "the response from " + fx.server->url(c.path) + c.error);
        EXPECT_EQ(o.ends, 0);
        if (!c.body_read) {
            EXPECT_TRUE(o.lengths.empty()) << o.sum() << " bytes of the body were read";
        } else {
            EXPECT_GT(o.sum(), kLimit / 2) << "the limit cut the body far too early";
        }
    }
}

TEST(Limits, AChunkedBodyIsNotMeasuredByAContentLengthBesideIt) {
    auto& fx = fixture();
    const Package p = make_package("pkg-chunked-lie.bin", 300000);
    const std::string endless = sparse_file("endless-chunked.bin", 64 * kLimit);
    const json lie = {{"Content-Length", "1000"}, {"Transfer-Encoding", "chunked"}};
    fx.server->set_routes({
        {"/lie.bin", {{"bodyFile", p.file}, {"headers", lie}}},
        {"/lie-endless.bin", {{"bodyFile", endless}, {"headers", lie}}},
    });

    Update u = update_for(fx.server->url("/lie.bin"), p.signature);
    u.max_package = kLimit;
    Observed o;
    auto bytes = observe(u, o);
    ASSERT_TRUE(bytes.ok()) << bytes.error().message();
    EXPECT_EQ(*bytes, p.bytes);
    EXPECT_EQ(o.sum(), p.bytes.size());
    std::vector<std::uint64_t> claimed;
    for (const auto& total : o.totals)
        if (total) claimed.push_back(*total);
    EXPECT_TRUE(claimed.empty()) << claimed.size() << " chunks claimed a total of " << claimed.front();

    u.download_url = fx.server->url("/lie-endless.bin");
    Observed endless_o;
    auto cut = observe(u, endless_o);
    ASSERT_FALSE(cut.ok());
    EXPECT_EQ(cut.error().message(),
              "the response from " + u.download_url + " is larger than " + std::to_string(kLimit) + " bytes");
    EXPECT_LE(endless_o.sum(), kLimit);
}

// The window is shortened for the test; the rate is the updater's own minimum of 1 KiB/s.
constexpr std::chrono::seconds kWindow{2};

std::string too_slow(const std::string& url) {
    return "request to " + url + " failed: the transfer is too slow, less than 1024 bytes per second for " +
           std::to_string(kWindow.count()) + " seconds";
}

TEST(Limits, ATrickleFailsTheCheckAndTheDownload) {
    auto& fx = fixture();
    // 16 bytes a second: above any "one byte a second" cut-off, far below a real download.
    // Without a minimum rate each request would end after about 12 s and succeed.
    const json trickle = {{"chunkSize", 4}, {"chunkDelayMs", 250}};
    const Package p = make_package("pkg-trickle.bin", 200);
    json manifest_trickle = manifest_route("/trickle.bin", p.signature);
    json package_trickle = {{"bodyFile", p.file}};
    manifest_trickle.update(trickle);
    package_trickle.update(trickle);

    fx.server->set_routes({{"/trickle.json", manifest_trickle}});
    auto slow_check = test_builder("0.15.10608", fx.server->url("/trickle.json"));
    slow_check.low_speed_timeout(kWindow);
    auto updater = slow_check.build();
    ASSERT_TRUE(updater.ok()) << updater.error().message();
    auto check = updater->check();
    ASSERT_FALSE(check.ok());
    EXPECT_EQ(check.error().message(), too_slow(fx.server->url("/trickle.json")));

    fx.server->set_routes(
        {{latest_path(), manifest_route("/trickle.bin", p.signature)}, {"/trickle.bin", package_trickle}});
    auto slow_download = test_builder("0.15.10608", fx.server->url(latest_path()));
    slow_download.low_speed_timeout(kWindow);
    Observed o;
    auto bytes = observe(checked(std::move(slow_download)), o);
    ASSERT_FALSE(bytes.ok());
    EXPECT_EQ(bytes.error().message(), too_slow(fx.server->url("/trickle.bin")));
    EXPECT_EQ(o.ends, 0);
}

TEST(Limits, AHealthyDownloadWithPausesShorterThanTheWindowSucceeds) {
    auto& fx = fixture();
    // 32 KiB a second in bursts with 1 s pauses: the rate over any window stays far above
    // 1 KiB/s, so only a stall of several seconds beyond the pauses could fail it.
    const Package p = make_package("pkg-bursts.bin", 4 * 32768);
    fx.server->set_routes({{latest_path(), manifest_route("/bursts.bin", p.signature)},
                           {"/bursts.bin", {{"bodyFile", p.file}, {"chunkSize", 32768}, {"chunkDelayMs", 1000}}}});
    auto builder = test_builder("0.15.10608", fx.server->url(latest_path()));
    builder.low_speed_timeout(kWindow);
    Observed o;
    auto bytes = observe(checked(std::move(builder)), o);
    ASSERT_TRUE(bytes.ok()) << bytes.error().message();
    EXPECT_EQ(*bytes, p.bytes);
}

}  // namespace
