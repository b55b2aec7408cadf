// UpdaterBuilder: reading the updater's settings and building the Updater from them.
#include "platform/updater/updater_builder.hpp"

#include <string_view>
#include <utility>

#include "build_config.hpp"
#include "platform/updater/minisign.hpp"
#include "platform/updater/package_kind.hpp"
#include "platform/updater/semver.hpp"

namespace platform::updater {

namespace {

// Shared by set_endpoints and build through validate_endpoints, so both report a non-https
// endpoint with the same text.
constexpr std::string_view kInsecureEndpoint =
    "The configured updater endpoint must use a secure protocol like `https`.";

// Stops at the first bad endpoint. A URL that cannot be parsed reports the parser's message, and a
// parsed scheme that does not compare equal to "https" reports kInsecureEndpoint. An empty list
// passes, so build checks for emptiness on its own.
Result<void> validate_endpoints(const std::vector<std::string>& endpoints) {
    for (const auto& e : endpoints) {
        auto scheme = url_scheme(e);
        if (!scheme) return make_error("invalid updater endpoint: " + scheme.error().message());
        if (*scheme != "https") return make_error(std::string(kInsecureEndpoint));
    }
    return {};
}

}  // namespace

// Never fails. Each problem with the settings is stored in settings_error_ and returned by
// build(). A later problem overwrites an earlier one, so build reports the last one found.
UpdaterBuilder::UpdaterBuilder(std::string current_version, const nlohmann::json& settings)
    : current_version_(std::move(current_version)), package_kind_(running_package_kind()) {
    // Added before the settings are read, so the build-time CA file is trusted even when the
    // settings are null or rejected; trust_ca_file adds to it rather than replacing it.
    if (const std::string_view extra = build_config::extra_ca_file; !extra.empty())
        http_.extra_ca_files.emplace_back(extra);
    // Null settings are no error, but build then fails for lack of an endpoint and a key unless
    // the setters supply them.
    if (settings.is_null()) return;
    if (!settings.is_object()) {
        settings_error_ = "the updater settings are not a JSON object";
        return;
    }
    // A missing or null member counts as absent. Strings before the first non-string are kept, but
    // the stored error makes build fail anyway. These endpoints are not checked for https until
    // build.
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
    // Stored as given; an empty string is accepted here and refused only by build.
    if (const auto it = settings.find("pubkey"); it != settings.end() && !it->is_null()) {
        if (it->is_string())
            pubkey_ = it->get<std::string>();
        else
            settings_error_ = "the updater setting `pubkey` is not a string";
    }
    // Appended to headers_, so header() calls made later add to these rather than replacing them.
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

// Unlike the settings, these endpoints are checked at once; an empty list is still accepted here
// and refused only by build.
Result<void> UpdaterBuilder::set_endpoints(std::vector<std::string> endpoints) {
    PLATFORM_TRY_VOID(validate_endpoints(endpoints));
    endpoints_ = std::move(endpoints);
    return {};
}

// A header with a name already present is appended as well, so both are kept.
UpdaterBuilder& UpdaterBuilder::header(std::string name, std::string value) {
    headers_.emplace_back(std::move(name), std::move(value));
    return *this;
}

// Replaces any key from the settings; it is not parsed until build.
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

// Passing nullopt clears the kind found at construction.
UpdaterBuilder& UpdaterBuilder::package_kind(std::optional<PackageKind> kind) {
    package_kind_ = kind;
    return *this;
}

// Returns the first failure in a fixed order: a stored settings error, the running version, the
// presence of an endpoint, endpoint schemes, the presence of a key, then whether the key can be
// read. Being const, it leaves the builder able to build again.
Result<Updater> UpdaterBuilder::build() const {
    if (settings_error_) return make_error(*settings_error_);
    auto current = parse_semver(current_version_);
    if (!current) return make_error("the running version is invalid: " + current.error().message());
    if (endpoints_.empty()) return make_error("the updater has no endpoint");
    // Needed because endpoints from the settings never went through set_endpoints.
    PLATFORM_TRY_VOID(validate_endpoints(endpoints_));
    if (!pubkey_ || pubkey_->empty()) return make_error("the updater has no public key (`pubkey`)");
    // A key that cannot be read would fail every download: say so now.
    if (auto key = parse_public_key(*pubkey_); !key)
        return make_error("the updater's public key is invalid: " + key.error().message());

    // The parsed version is moved in; every other field is copied from the builder.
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

}  // namespace platform::updater
