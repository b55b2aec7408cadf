#pragma once
// UpdaterBuilder: the updater's settings, checked once when it builds the Updater.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/base/result.hpp"
#include "platform/updater/http.hpp"
#include "platform/updater/update.hpp"
#include "platform/updater/updater.hpp"

namespace platform::updater {

class UpdaterBuilder {
public:
    // `updater_settings` is the plugin's configuration: {"endpoints": [..], "pubkey": "…",
    // "headers": {name: value}?, …}; members of other platforms (such as `windows`) are ignored.
    // Problems with it are reported by build().
    UpdaterBuilder(std::string current_version, const nlohmann::json& updater_settings);

    // Replaces the endpoint list. Fails, leaving the list unchanged, when an endpoint is not a
    // valid URL or not https.
    Result<void> set_endpoints(std::vector<std::string> endpoints);
    UpdaterBuilder& header(std::string name, std::string value);
    UpdaterBuilder& pubkey(std::string base64_key);
    // Trusts one more CA certificate file (PEM) besides the system store, for this updater only.
    UpdaterBuilder& trust_ca_file(std::string path);
    UpdaterBuilder& connect_timeout(std::chrono::seconds timeout);
    // Fails a check or download whose average rate stays below the minimum (1 KiB/s) for `time`
    // (60 s unless set here).
    UpdaterBuilder& low_speed_timeout(std::chrono::seconds time);
    // The largest package a download accepts.
    UpdaterBuilder& max_package(std::uint64_t bytes);
    // Overrides the running package kind found by running_package_kind().
    UpdaterBuilder& package_kind(std::optional<PackageKind> kind);

    Result<Updater> build() const;

private:
    std::string current_version_;
    std::vector<std::string> endpoints_;
    std::optional<std::string> settings_error_;
    std::optional<std::string> pubkey_;
    Headers headers_;
    HttpSettings http_;
    std::uint64_t max_package_ = default_max_package();
    std::optional<PackageKind> package_kind_;
};

}  // namespace platform::updater
