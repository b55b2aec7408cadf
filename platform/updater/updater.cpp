// The Updater: checking the endpoints for a newer build and downloading its verified package.
#include "platform/updater/updater.hpp"

#include <algorithm>
#include <cstdint>
#include <exception>

#include "build_config.hpp"
#include "platform/updater/blake2b.hpp"
#include "platform/updater/limits.hpp"
#include "platform/updater/manifest.hpp"
#include "platform/updater/minisign.hpp"

namespace platform::updater {

namespace {

// Adds Accept and User-Agent only when the given headers lack them, so a value the caller set
// wins. The headers are taken by value, so the caller's list is left unchanged.
Headers with_defaults(Headers headers, std::string_view accept) {
    if (!find_header(headers, "accept")) headers.emplace_back("Accept", std::string(accept));
    if (!find_header(headers, "user-agent")) headers.emplace_back("User-Agent", user_agent());
    return headers;
}

// For example "404 Not Found", or just "404" when the response has no reason text.
std::string status_text(const ResponseHead& head) {
    std::string s = std::to_string(head.status);
    if (!head.reason.empty()) s += " " + head.reason;
    return s;
}

}  // namespace

std::string user_agent() { return "platform-updater/" + std::string(build_config::version); }

// Endpoints are tried in order, and the first one that answers without error wins, even when it
// offers no update. A failing endpoint falls through to the next. When all fail, only the last
// error is returned.
Result<std::optional<Update>> Updater::check() const {
    std::optional<Error> last;
    for (const auto& endpoint : endpoints_) {
        auto r = check_endpoint(endpoint);
        if (r) return r;
        last = std::move(r).error();
    }
    return last ? *last : make_error("the updater has no endpoint");
}

Result<std::optional<Update>> Updater::check_endpoint(const std::string& endpoint) const {
    PLATFORM_TRY(const auto resp,
                 http_get_body(endpoint, with_defaults(headers_, "application/json"), http_, kMaxManifestBytes));
    // 204 is checked before the 2xx test because that test would otherwise accept it as a manifest
    // response.
    if (resp.head.status == 204) return std::optional<Update>{};
    if (!success_status(resp.head.status))
        return make_error("the update endpoint " + endpoint + " answered with status " + status_text(resp.head));

    // The body is viewed as text without a copy, and its size was already capped at
    // kMaxManifestBytes.
    const std::string_view body(reinterpret_cast<const char*>(resp.body.data()), resp.body.size());
    PLATFORM_TRY(const auto manifest, parse_manifest(body));
    // Looked up before the versions are compared, so a manifest without a package for this
    // platform is reported even when it offers nothing newer.
    PLATFORM_TRY(const auto entry, select_platform(manifest, platform_keys("linux", "x86_64", package_kind_)));
    // Written as not-greater, so an equal version offers nothing.
    if (!(manifest.version > current_)) return std::optional<Update>{};

    // The Update carries copies of every setting, so downloading it needs nothing from the
    // Updater.
    Update u;
    u.version = manifest.version_text;
    u.current_version = current_version_;
    u.notes = manifest.notes;
    u.pub_date = manifest.pub_date;
    u.download_url = entry.url;
    u.signature = entry.signature;
    u.headers = headers_;
    u.pubkey = pubkey_;
    u.package_kind = package_kind_;
    u.http = http_;
    u.max_package = max_package_;
    return std::optional<Update>{std::move(u)};
}

Result<std::vector<std::uint8_t>> Updater::download(const Update& update, const ChunkCallback& on_chunk,
                                                    const EndCallback& on_end) const {
    // Qualified so that it calls the namespace's free function; unqualified lookup would find this
    // member.
    return updater::download(update, on_chunk, on_end);
}

Result<std::vector<std::uint8_t>> download(const Update& update, const ChunkCallback& on_chunk,
                                           const EndCallback& on_end) {
    std::vector<std::uint8_t> package;
    // A prehashed signature is checked against a digest taken as the chunks arrive.
    std::optional<Blake2bStream> hasher;
    // A signature that fails to parse gets no hasher here, and verify_minisign below then reports
    // the parse error.
    if (auto sig = parse_signature(update.signature); sig && sig->prehashed) hasher.emplace();
    const BodySink sink = [&](const ResponseHead& head, std::span<const std::uint8_t> chunk) {
        // Chunks of a response outside 200..299 are not kept, and the status is reported after the
        // transfer.
        if (!success_status(head.status)) return false;
        reserve_body(package, head, update.max_package);
        if (on_chunk) on_chunk(chunk.size(), head.content_length);
        package.insert(package.end(), chunk.begin(), chunk.end());
        if (hasher) hasher->update(chunk);
        return true;
    };
    PLATFORM_TRY(const auto transfer,
                 http_get(update.download_url, with_defaults(update.headers, "application/octet-stream"), update.http,
                          update.max_package, sink));
    if (!success_status(transfer.head.status))
        return make_error("Download request failed with status: " + status_text(transfer.head));
    // on_end runs before the signature check, so its call does not mean the package is verified.
    // An exception from it becomes an error result instead of leaving this function.
    try {
        if (on_end) on_end();
    } catch (const std::exception& e) {
        return make_error(std::string("the download's end callback failed: ") + e.what());
    } catch (...) {
        return make_error("the download's end callback failed");
    }
    // For an "ED" signature, the digest taken while streaming is passed to verify_minisign as the
    // BLAKE2b-512 of the package. For "Ed" it stays null.
    std::optional<Blake2bDigest> digest;
    if (hasher) digest = hasher->finish();
    PLATFORM_TRY_VOID(verify_minisign(update.pubkey, update.signature, package, digest ? &*digest : nullptr));
    return package;
}

}  // namespace platform::updater
