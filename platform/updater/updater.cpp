#include "updater.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <exception>

#include "build_config.hpp"
#include "manifest.hpp"
#include "minisign.hpp"

namespace platform::updater {

namespace {

constexpr std::size_t kMaxManifestBytes = 4 * 1024 * 1024;
constexpr std::string_view kInsecureEndpoint =
    "The configured updater endpoint must use a secure protocol like `https`.";

Result<void> validate_endpoints(const std::vector<std::string>& endpoints) {
    for (const auto& e : endpoints) {
        auto scheme = url_scheme(e);
        if (!scheme) return make_error("invalid updater endpoint: " + scheme.error());
        if (*scheme != "https") return make_error(std::string(kInsecureEndpoint));
    }
    return {};
}

Headers with_defaults(Headers headers, std::string_view accept) {
    if (!find_header(headers, "accept")) headers.emplace_back("Accept", std::string(accept));
    if (!find_header(headers, "user-agent")) headers.emplace_back("User-Agent", user_agent());
    return headers;
}

// A package buffer of tens of megabytes costs a page fault per 4 KiB when first written; huge
// pages cut that by a factor of 512 where the kernel offers them on request.
void advise_huge_pages(void* data, std::size_t size) {
    constexpr std::uintptr_t kHuge = 2 * 1024 * 1024;
    if (size < 2 * kHuge) return;
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kHuge - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

std::string status_text(const ResponseHead& head) {
    std::string s = std::to_string(head.status);
    if (!head.reason.empty()) s += " " + head.reason;
    return s;
}

}  // namespace

nlohmann::json check_answer(const std::optional<Update>& update) {
    if (!update) return nullptr;
    return nlohmann::json{{"version", update->version},
                          {"currentVersion", update->current_version},
                          {"notes", update->notes ? nlohmann::json(*update->notes) : nlohmann::json(nullptr)},
                          {"date", update->pub_date ? nlohmann::json(*update->pub_date) : nlohmann::json(nullptr)}};
}

std::uint64_t default_max_package() { return build_config::updater_max_package; }

std::string user_agent() { return "platform-updater/" + std::string(build_config::version); }

UpdaterBuilder::UpdaterBuilder(std::string current_version, const nlohmann::json& settings)
    : current_version_(std::move(current_version)), package_kind_(running_package_kind()) {
    if (const std::string_view extra = build_config::extra_ca_file; !extra.empty()) http_.extra_ca_files.emplace_back(extra);
    if (settings.is_null()) return;
    if (!settings.is_object()) {
        settings_error_ = "the updater settings are not a JSON object";
        return;
    }
    if (const auto it = settings.find("endpoints"); it != settings.end() && !it->is_null()) {
        if (!it->is_array()) {
            settings_error_ = "the updater setting `endpoints` is not an array";
        } else {
            for (const auto& e : *it) {
                if (!e.is_string()) {
                    settings_error_ = "the updater setting `endpoints` holds a value that is not a string";
                    break;
                }
                endpoints_.push_back(e.get<std::string>());
            }
        }
    }
    if (const auto it = settings.find("pubkey"); it != settings.end() && !it->is_null()) {
        if (it->is_string())
            pubkey_ = it->get<std::string>();
        else
            settings_error_ = "the updater setting `pubkey` is not a string";
    }
    if (const auto it = settings.find("headers"); it != settings.end() && !it->is_null()) {
        if (!it->is_object()) {
            settings_error_ = "the updater setting `headers` is not an object";
        } else {
            for (const auto& [name, value] : it->items()) {
                if (!value.is_string()) {
                    settings_error_ = "the updater header `" + name + "` is not a string";
                    break;
                }
                headers_.emplace_back(name, value.get<std::string>());
            }
        }
    }
}

Result<void> UpdaterBuilder::set_endpoints(std::vector<std::string> endpoints) {
    PLATFORM_TRY_VOID(validate_endpoints(endpoints));
    endpoints_ = std::move(endpoints);
    return {};
}

UpdaterBuilder& UpdaterBuilder::header(std::string name, std::string value) {
    headers_.emplace_back(std::move(name), std::move(value));
    return *this;
}

UpdaterBuilder& UpdaterBuilder::pubkey(std::string base64_key) {
    pubkey_ = std::move(base64_key);
    return *this;
}

UpdaterBuilder& UpdaterBuilder::trust_ca_file(std::string path) {
    http_.extra_ca_files.push_back(std::move(path));
    return *this;
}

UpdaterBuilder& UpdaterBuilder::connect_timeout(std::chrono::seconds timeout) {
    http_.connect_timeout = timeout;
    return *this;
}

UpdaterBuilder& UpdaterBuilder::low_speed_timeout(std::chrono::seconds time) {
    http_.low_speed_time = time;
    return *this;
}

UpdaterBuilder& UpdaterBuilder::max_package(std::uint64_t bytes) {
    max_package_ = bytes;
    return *this;
}

UpdaterBuilder& UpdaterBuilder::package_kind(std::optional<std::string> kind) {
    package_kind_ = std::move(kind);
    return *this;
}

Result<Updater> UpdaterBuilder::build() const {
    if (settings_error_) return make_error(*settings_error_);
    auto current = parse_semver(current_version_);
    if (!current) return make_error("the running version is invalid: " + current.error());
    if (endpoints_.empty()) return make_error("the updater has no endpoint");
    PLATFORM_TRY_VOID(validate_endpoints(endpoints_));
    if (!pubkey_ || pubkey_->empty()) return make_error("the updater has no public key (`pubkey`)");
    // A key that cannot be read would fail every download: say so now.
    if (auto key = parse_public_key(*pubkey_); !key) return make_error("the updater's public key is invalid: " + key.error());

    Updater u;
    u.current_version_ = current_version_;
    u.current_ = std::move(*current);
    u.endpoints_ = endpoints_;
    u.pubkey_ = *pubkey_;
    u.headers_ = headers_;
    u.http_ = http_;
    u.max_package_ = max_package_;
    u.package_kind_ = package_kind_;
    return u;
}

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
    if (resp.head.status == 204) return std::optional<Update>{};
    if (!success_status(resp.head.status))
        return make_error("the update endpoint " + endpoint + " answered with status " + status_text(resp.head));

    const std::string_view body(reinterpret_cast<const char*>(resp.body.data()), resp.body.size());
    PLATFORM_TRY(const auto manifest, parse_manifest(body));
    // Looked up before the versions are compared, so a manifest without a package for this
    // platform is reported even when it offers nothing newer.
    PLATFORM_TRY(const auto entry, select_platform(manifest, platform_keys("linux", "x86_64", package_kind_)));
    if (!(manifest.version > current_)) return std::optional<Update>{};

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
    return updater::download(update, on_chunk, on_end);
}

Result<void> Updater::install(const Update& update, std::span<const std::uint8_t> package) const {
    return updater::install(update, package);
}

Result<std::vector<std::uint8_t>> download(const Update& update, const ChunkCallback& on_chunk,
                                           const EndCallback& on_end) {
    std::vector<std::uint8_t> package;
    bool reserved = false;
    // A prehashed signature is checked against a digest taken as the chunks arrive.
    std::optional<Blake2bStream> hasher;
    if (auto sig = parse_signature(update.signature); sig && sig->prehashed) hasher.emplace();
    const BodySink sink = [&](const ResponseHead& head, std::span<const std::uint8_t> chunk) {
        if (!success_status(head.status)) return false;
        if (!reserved) {
            reserved = true;
            // The announced size is within max_package here (a larger one is refused unread).
            if (head.content_length) {
                package.reserve(static_cast<std::size_t>(std::min(*head.content_length, update.max_package)));
                advise_huge_pages(package.data(), package.capacity());
            }
        }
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
    try {
        if (on_end) on_end();
    } catch (const std::exception& e) {
        return make_error(std::string("the download's end callback failed: ") + e.what());
    } catch (...) {
        return make_error("the download's end callback failed");
    }
    std::optional<Blake2bDigest> digest;
    if (hasher) digest = hasher->finish();
    PLATFORM_TRY_VOID(verify_minisign(update.pubkey, update.signature, package, digest ? &*digest : nullptr));
    return package;
}

}  // namespace platform::updater
