// The update check (updater.cpp) against the loopback HTTPS server: outcomes, request, endpoints, settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "build_config.hpp"
#include "tests/native/platform/updater/net_helpers.hpp"

using namespace platform::updater;
using namespace updater_test;
using nlohmann::json;

namespace {

// One row of the outcome table: the version the updater runs as, the route the loopback server
// gives for the latest path, an optional package kind for the builder, and the outcome `check()`
// must give.
struct CheckCase {
    std::string name;
    std::string current;
    // The keys used in these routes are `status`, `headers`, `body` and `truncateAfter`. The body
    // is always text: `ok()` dumps JSON into it, and some cases put raw, broken text there.
    json route;  // the endpoint's answer
    // Empty leaves the kind to the builder. For an update the test expects `package_kind` to equal
    // this value, so the kind passes through unchanged.
    std::optional<PackageKind> kind;
    struct Expect {
        // `None` means `check()` succeeds with an empty optional. `Update` means it succeeds with
        // a value. `Fails` means it returns an error.
        enum { None, Update, Fails } outcome;
        std::string text;  // the package URL of the update, or a part of the error
    } expect;
};

// The text stays empty because a `None` case only checks `has_value()`.
const CheckCase::Expect kNoUpdate{CheckCase::Expect::None, ""};
CheckCase::Expect update_at(std::string url) { return {CheckCase::Expect::Update, std::move(url)}; }
CheckCase::Expect fails_with(std::string error) { return {CheckCase::Expect::Fails, std::move(error)}; }

// Builds a manifest that has a linux-x86_64 and a windows-x86_64 entry. The linux one is the entry
// these tests expect to be picked, as its URL shows.
json manifest(const std::string& version, json extra = json::object()) {
    json m = {{"version", version},
              {"notes", "TESMOR v0.0993634"},
              {"pub_date", "2024-05-01T12:00:00Z"},
              {"platforms",
               {{"linux-x86_64", {{"url", "https://127.0.0.1/plain.AppImage"}, {"signature", "sig-plain"}}},
                {"windows-x86_64", {{"url", "https://127.0.0.1/setup.exe"}, {"signature", "sig-win"}}}}}};
    // Each key in `extra` replaces the top-level key whole and is not merged. Passing `platforms`
    // therefore drops both default entries, so `only_windows` leaves no linux-x86_64 entry.
    for (auto& [k, v] : extra.items()) m[k] = v;
    return m;
}

// Wraps a JSON body as a 200 answer with a JSON content type. The body is serialized, so the
// server sends it as text.
json ok(const json& body) {
    return {{"status", 200}, {"headers", {{"Content-Type", "application/json"}}}, {"body", body.dump()}};
}

TEST(Check, OutcomesFollowTheManifest) {
    // Holds no linux-x86_64 entry, so the update check finds nothing to install and must fail
    // whatever the version.
    const json only_windows = {{"windows-x86_64", {{"url", "https://x/setup.exe"}, {"signature", "s"}}}};
    // The rpm entry has a URL but no signature. A `Rpm` kind therefore falls back to the plain
    // linux-x86_64 entry, while `Deb` gets its own entry.
    const json with_deb = {{"linux-x86_64", {{"url", "https://127.0.0.1/plain.AppImage"}, {"signature", "a"}}},
                           {"linux-x86_64-deb", {{"url", "https://127.0.0.1/tesmor.deb"}, {"signature", "d"}}},
                           {"linux-x86_64-rpm", {{"url", "https://127.0.0.1/no-signature.rpm"}}}};
    // Serialized once so that it can serve as the body of non-200 answers and be cut in half for
    // the truncated-text case.
    const std::string full = manifest("1.0.0").dump();
    // Each case sets its own route, so the cases do not depend on their order. The pre-release
    // rows expect semantic-version precedence: 1.0.0 is newer than 1.0.0-rc.1, beta.11 is newer
    // than beta.2 because the identifiers compare as numbers, and a greater build label counts as
    // an update.
    const std::vector<CheckCase> cases = {
        {"204 means no update whatever the body", "0.15.10608", {{"status", 204}, {"body", full}}, {}, kNoUpdate},
        {"an equal version", "1.0.0", ok(manifest("1.0.0")), {}, kNoUpdate},
        {"an older version", "2.0.0", ok(manifest("1.0.0")), {}, kNoUpdate},
        {"a greater version with the platform entry",
         "0.15.10608",
         ok(manifest("1.0.0")),
         {},
         update_at("https://127.0.0.1/plain.AppImage")},
        {"`name` in place of `version`",
         "0.15.10608",
         ok(json{{"name", "1.0.0"}, {"url", "https://127.0.0.1/any"}, {"signature", "s"}}),
         {},
         update_at("https://127.0.0.1/any")},
        {"the kind-specific entry is preferred", "0.15.10608", ok(manifest("1.0.0", {{"platforms", with_deb}})),
         PackageKind::Deb, update_at("https://127.0.0.1/tesmor.deb")},
        {"a kind entry without signature falls back", "0.15.10608", ok(manifest("1.0.0", {{"platforms", with_deb}})),
         PackageKind::Rpm, update_at("https://127.0.0.1/plain.AppImage")},
        {"no platform entry fails even for an older version",
         "2.0.0",
         ok(manifest("1.0.0", {{"platforms", only_windows}})),
         {},
         fails_with("no `url` and `signature`")},
        {"no platform entry fails for a newer version",
         "0.1.0",
         ok(manifest("1.0.0", {{"platforms", only_windows}})),
         {},
         fails_with("no `url` and `signature`")},
        {"a bad pub_date fails",
         "0.15.10608",
         ok(manifest("1.0.0", {{"pub_date", "2024-13-45"}})),
         {},
         fails_with("`pub_date` \"2024-13-45\" is not an RFC 3339 date-time")},
        {"status 500 fails",
         "0.15.10608",
         {{"status", 500}, {"body", full}},
         {},
         fails_with("answered with status 500 Internal Server Error")},
        {"status 404 fails",
         "0.15.10608",
         {{"status", 404}, {"body", "nope"}},
         {},
         fails_with("answered with status 404 Not Found")},
        {"status 301 without a location fails",
         "0.15.10608",
         {{"status", 301}, {"body", full}},
         {},
         fails_with("answered with status 301 Moved Permanently")},
        {"malformed JSON fails",
         "0.15.10608",
         {{"status", 200}, {"body", "{\"version\": 1.0.0}"}},
         {},
         fails_with("not valid JSON")},
        {"a manifest cut short in its text fails",
         "0.15.10608",
         {{"status", 200}, {"body", full.substr(0, full.size() / 2)}},
         {},
         fails_with("not valid JSON")},
        {"a connection cut before the announced length fails",
         "0.15.10608",
         {{"status", 200}, {"body", full}, {"truncateAfter", 20}},
         {},
         fails_with("failed: the connection closed before the whole body arrived (")},
        {"an empty body fails", "0.15.10608", {{"status", 200}, {"body", ""}}, {}, fails_with("not valid JSON")},
        {"a version that is no semantic version fails",
         "0.15.10608",
         ok(manifest("1.0")),
         {},
         fails_with("`version` is invalid")},
        // Pre-release precedence.
        {"a release after its release candidate",
         "1.0.0-rc.1",
         ok(manifest("1.0.0")),
         {},
         update_at("https://127.0.0.1/plain.AppImage")},
        {"a release candidate of the running release", "1.0.0", ok(manifest("1.0.0-rc.2")), {}, kNoUpdate},
        {"a later pre-release",
         "1.0.0-alpha",
         ok(manifest("1.0.0-alpha.1")),
         {},
         update_at("https://127.0.0.1/plain.AppImage")},
        {"numeric pre-release identifiers compare as numbers",
         "1.0.0-beta.11",
         ok(manifest("1.0.0-beta.2")),
         {},
         kNoUpdate},
        {"a build label makes an update over the same version",
         "0.15.10608",
         ok(manifest("0.15.10608+2")),
         {},
         update_at("https://127.0.0.1/plain.AppImage")},
        {"an earlier build label is no update", "1.0.0+build.2", ok(manifest("1.0.0+build.1")), {}, kNoUpdate},
    };
    // One server from the shared fixture serves every case. Only its route table changes between
    // cases.
    auto& server = *fixture().server;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The route table is replaced with the single latest path, so a route from an earlier case
        // cannot answer this one.
        server.set_routes({{latest_path(), c.route}});
        auto updater = test_builder(c.current, server.url(latest_path()), c.kind).build();
        // Building must succeed for every row. All the expected failures come from `check()`.
        ASSERT_TRUE(updater.ok()) << updater.error().message();
        auto result = updater->check();
        if (c.expect.outcome == CheckCase::Expect::Fails) {
            ASSERT_FALSE(result.ok());
            // The text is matched as a substring, so a row lists only the distinctive part of the
            // error.
            EXPECT_NE(result.error().message().find(c.expect.text), std::string::npos) << result.error().message();
        } else {
            // On success `error()` is not consulted unless the assertion fails.
            ASSERT_TRUE(result.ok()) << result.error().message();
            if (c.expect.outcome == CheckCase::Expect::None) {
                EXPECT_FALSE(result->has_value());
            } else {
                ASSERT_TRUE(result->has_value());
                // `text` holds the package URL for `Update` rows.
                EXPECT_EQ((*result)->download_url, c.expect.text);
                // The update echoes the running version and the kind given to the builder.
                EXPECT_EQ((*result)->current_version, c.current);
                EXPECT_EQ((*result)->package_kind, c.kind);
            }
        }
    }
}

// Checks that every field of a found update is filled from the manifest and the builder, and how
// `check_answer` turns an update into JSON.
TEST(Check, AnUpdateCarriesWhatTheShellAndTheDownloadNeed) {
    auto& fx = fixture();
    fx.server->set_routes({{latest_path(), ok(manifest("1.2.0-beta.3"))}});
    auto b = test_builder("0.15.10608", fx.server->url(latest_path()));
    // A header set on the builder travels in the update's `headers`. It is set as `X-Channel` and
    // found as `x-channel`.
    b.header("X-Channel", "live");
    auto update = b.build()->check();
    ASSERT_TRUE(update.ok()) << update.error().message();
    ASSERT_TRUE(update->has_value());
    const Update& u = **update;
    EXPECT_EQ(u.version, "1.2.0-beta.3");
    EXPECT_EQ(u.current_version, "0.15.10608");
    EXPECT_EQ(u.notes, "TESMOR v0.0993634");
    EXPECT_EQ(u.pub_date, "2024-05-01T12:00:00Z");
    EXPECT_EQ(u.signature, "sig-plain");
    // The key comes from the fixture, the same key `test_builder` configures, not from the
    // manifest.
    EXPECT_EQ(u.pubkey, fx.key.public_base64());
    ASSERT_NE(find_header(u.headers, "x-channel"), nullptr);
    EXPECT_EQ(*find_header(u.headers, "x-channel"), "live");
    // `check_answer` renames the fields: `current_version` becomes `currentVersion` and `pub_date`
    // becomes `date`.
    EXPECT_EQ(check_answer(*update), (json{{"version", "1.2.0-beta.3"},
                                           {"currentVersion", "0.15.10608"},
                                           {"notes", "TESMOR v0.0993634"},
                                           {"date", "2024-05-01T12:00:00Z"}}));

    // Without `notes` and `pub_date` the check still finds an update. Both fields are left empty
    // and are answered as JSON null.
    json bare = manifest("1.2.0");
    bare.erase("notes");
    bare.erase("pub_date");
    fx.server->set_routes({{latest_path(), ok(bare)}});
    auto without = test_builder("0.15.10608", fx.server->url(latest_path())).build()->check();
    ASSERT_TRUE(without.ok() && without->has_value()) << (without.ok() ? "no update" : without.error().message());
    EXPECT_FALSE((*without)->notes);
    EXPECT_FALSE((*without)->pub_date);
    EXPECT_EQ(check_answer(*without),
              (json{{"version", "1.2.0"}, {"currentVersion", "0.15.10608"}, {"notes", nullptr}, {"date", nullptr}}));
    // No update is answered as a bare null, not as an object.
    EXPECT_EQ(check_answer(std::nullopt), json(nullptr));
}

// Checks that one GET goes to the endpoint path with the Accept and User-Agent headers the check
// sends.
TEST(Check, RequestsTheEndpointWithAcceptAndUserAgent) {
    auto& fx = fixture();
    // A 204 answer ends the check with no update, so only the logged request matters.
    fx.server->set_routes({{latest_path(), {{"status", 204}}}});
    struct Case {
        std::string name;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string accept;
    };
    const std::vector<Case> cases = {
        {"the default Accept", {}, "application/json"},
        {"a configured Accept wins", {{"accept", "application/vnd.updates+json"}}, "application/vnd.updates+json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is cleared per case, so it holds exactly this case's request.
        fx.server->clear_log();
        auto b = test_builder("0.15.10608", fx.server->url(latest_path()));
        // The header is set in lower case, and it still replaces the default Accept.
        for (const auto& [n, v] : c.headers) b.header(n, v);
        ASSERT_TRUE(b.build()->check().ok());
        const json log = fx.server->log();
        // Exactly one request: the check neither repeats nor follows anything on a 204.
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0]["method"], "GET");
        EXPECT_EQ(log[0]["url"], latest_path());
        EXPECT_EQ(log[0]["headers"]["accept"], c.accept);
        // The User-Agent carries the version from `build_config`.
        EXPECT_EQ(log[0]["headers"]["user-agent"], "platform-updater/" + std::string(build_config::version));
    }
}

// Checks that endpoints are tried in list order, and that the error of the last endpoint is
// reported when every endpoint fails.
TEST(Check, TriesTheEndpointsInOrderUntilOneAnswers) {
    auto& fx = fixture();
    // The first endpoint answers 503, which moves the check on to the second.
    fx.server->set_routes({{"/first.json", {{"status", 503}}}, {"/second.json", ok(manifest("9.0.0"))}});
    fx.server->clear_log();
    auto b = test_builder("0.15.10608", fx.server->url("/first.json"));
    // `set_endpoints` replaces the endpoint passed to `test_builder`. The builder is reused below
    // with a new list.
    ASSERT_TRUE(b.set_endpoints({fx.server->url("/first.json"), fx.server->url("/second.json")}).ok());
    auto update = b.build()->check();
    ASSERT_TRUE(update.ok() && update->has_value());
    const json log = fx.server->log();
    // Two requests in order: the second endpoint was reached only after the first one failed.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0]["url"], "/first.json");
    EXPECT_EQ(log[1]["url"], "/second.json");

    // `/missing.json` has no route, and the test expects the server's 404 for it.
    fx.server->set_routes({{"/first.json", {{"status", 503}}}});
    ASSERT_TRUE(b.set_endpoints({fx.server->url("/first.json"), fx.server->url("/missing.json")}).ok());
    auto failed = b.build()->check();
    ASSERT_FALSE(failed.ok());
    EXPECT_NE(failed.error().message().find("404 Not Found"), std::string::npos)
        << failed.error().message();  // the last one's failure
}

TEST(Check, EndpointsMustBeHttps) {
    // Refusals must equal this text exactly. Other errors are matched as substrings.
    const std::string refusal = "The configured updater endpoint must use a secure protocol like `https`.";
    auto& fx = fixture();
    const std::string good = fx.server->url(latest_path());
    struct Case {
        std::vector<std::string> endpoints;
        std::string error;  // empty: accepted
    };
    // A single insecure entry refuses the whole list, even one behind a valid endpoint. An
    // uppercase `HTTP` scheme is refused too. Malformed strings get a different error from
    // insecure ones.
    const std::vector<Case> cases = {
        {{good}, ""},
        {{"http://127.0.0.1/updates/live/latest.json"}, refusal},
        {{good, "HTTP://example.com/latest.json"}, refusal},
        {{"ftp://example.com/latest.json"}, refusal},
        {{"not a url"}, "invalid updater endpoint"},
        {{"https://"}, "invalid updater endpoint"},
    };
    for (const auto& c : cases) {
        // The last endpoint is the one under test in every row.
        SCOPED_TRACE(c.endpoints.back());
        // A fresh builder per case, so a refused list can be seen to leave the starting endpoint
        // alone.
        auto b = test_builder("0.15.10608", good);
        auto r = b.set_endpoints(c.endpoints);
        if (c.error.empty()) {
            EXPECT_TRUE(r.ok()) << r.error().message();
            continue;
        }
        ASSERT_FALSE(r.ok());
        if (c.error == refusal)
            EXPECT_EQ(r.error().message(), refusal);
        else
            EXPECT_NE(r.error().message().find(c.error), std::string::npos) << r.error().message();
        // The list is left as it was: the updater still builds on the earlier endpoint.
        auto u = b.build();
        ASSERT_TRUE(u.ok()) << u.error().message();
        EXPECT_EQ(u->endpoints(), std::vector<std::string>{good});
    }
    // An http endpoint in the configuration itself is refused when building.
    UpdaterBuilder from_settings("0.15.10608", settings_for("http://127.0.0.1/latest.json", fx.key.public_base64()));
    // The builder is given raw settings here, so the scheme is checked at `build()` and not only
    // in `set_endpoints`.
    auto built = from_settings.build();
    ASSERT_FALSE(built.ok());
    EXPECT_EQ(built.error().message(), refusal);
}

// Checks that `build()` reports each malformed setting or running version with its own error.
TEST(Check, BuildRefusesBadSettings) {
    auto& fx = fixture();
    const std::string url = fx.server->url(latest_path());
    struct Case {
        std::string name, current;
        json settings;
        std::string error;
    };
    // Each row breaks one thing: a missing or unreadable key, a wrongly typed `endpoints`, no
    // endpoint, settings that are not an object, or a two-part running version.
    const std::vector<Case> cases = {
        {"no public key", "1.0.0", {{"endpoints", {url}}}, "no public key"},
        {"a public key that is no minisign key",
         "1.0.0",
         {{"endpoints", {url}}, {"pubkey", "aGVsbG8="}},
         "public key is invalid"},
        {"endpoints not an array",
         "1.0.0",
         {{"endpoints", url}, {"pubkey", fx.key.public_base64()}},
         "`endpoints` is not an array"},
        {"an endpoint not a string", "1.0.0", {{"endpoints", {1}}, {"pubkey", fx.key.public_base64()}}, "not a string"},
        {"no endpoint", "1.0.0", {{"pubkey", fx.key.public_base64()}}, "no endpoint"},
        {"settings not an object", "1.0.0", json::array(), "not a JSON object"},
        {"a running version that is no semantic version", "0.15", settings_for(url, fx.key.public_base64()),
         "running version is invalid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The builder is made directly from the settings JSON, with no test defaults, so each
        // missing piece is seen by `build()`.
        auto u = UpdaterBuilder(c.current, c.settings).build();
        ASSERT_FALSE(u.ok());
        EXPECT_NE(u.error().message().find(c.error), std::string::npos) << u.error().message();
    }
}

}  // namespace
