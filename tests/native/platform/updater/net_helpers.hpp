#pragma once
// Building updaters against the loopback test server.

#include <optional>
#include <string>

#include "platform/updater/updater.hpp"
#include "test_support.hpp"

namespace updater_test {

inline nlohmann::json settings_for(const std::string& endpoint, const std::string& pubkey) {
    return {{"endpoints", {endpoint}}, {"pubkey", pubkey}, {"windows", {{"installMode", "passive"}}}};
}

inline platform::updater::UpdaterBuilder test_builder(const std::string& current, const std::string& endpoint,
                                                      std::optional<std::string> kind = std::nullopt) {
    auto& fx = fixture();
    platform::updater::UpdaterBuilder b(current, settings_for(endpoint, fx.key.public_base64()));
    b.trust_ca_file(fx.ca).package_kind(std::move(kind));
    return b;
}

inline std::string latest_path() { return "/updates/live/latest.json"; }

}  // namespace updater_test
