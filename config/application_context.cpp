// The shell's compiled-in configuration, assembled into the application context.
#include "config/application_context.hpp"

#include <memory>

#include "default_window_icon.hpp"
#include "page_scripts.hpp"
#include "config/permission_grant.hpp"
#include "platform/content/embedded_content.hpp"
#include "platform/updater/semver.hpp"
#include "build_config.hpp"

namespace tesmor {

// Fills the context from the shell's constants and the build configuration, then adds the updater
// settings, the content, the package information, the manifests, the grant, the icon and the page
// scripts; it fails only when kVersion does not parse as a semantic version, and then no context
// is returned.
platform::Result<platform::Context> build_application_context(platform::ContentRecord content) {
    platform::Context context;
    auto& config = context.config;
    config.product_name = kProductName;
    config.version = kVersion;
    config.identifier = kIdentifier;
    config.content_scheme = kContentScheme;

    config.content_folder = "../web-dist";
    config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                           "icons/icon.ico"};
    config.csp.reset();
    config.with_global_bridge = true;

    // The updater settings hold a one-element endpoint list (the same address the update check
    // uses), the build's public key and a Windows install mode of "passive".
    platform::Json updater = platform::Json::object();
    updater["endpoints"] = platform::Json::array({updater_endpoint()});
    updater["pubkey"] = build_config::updater_pubkey;
    updater["windows"] = platform::Json{{"installMode", "passive"}};
    config.plugins["updater"] = std::move(updater);

    context.assets = std::make_unique<platform::EmbeddedContent>(content);

    // A version such as "1.2.3" gives major 1, minor 2 and patch 3 for the package information
    // below.
    auto version = platform::updater::parse_semver(kVersion);
    if (!version.ok()) return platform::make_error("the configured version is not a semantic version");
    context.package_info = {std::string(kProductName), version->major,      version->minor, version->patch,
                            std::string(kVersion),     "Tesmor developers", "Tesmor",       "tesmor"};

    // The manifests are stored first because the grant is resolved from these same manifests.
    context.manifests = permission_manifests();
    context.grant = page_permission_grant(context.manifests);

    context.default_window_icon = tesmor_default_window_icon();
    context.page_scripts = {
        std::string(platform::page_scripts::core_js), std::string(platform::page_scripts::process_js),
        std::string(platform::page_scripts::store_js), std::string(platform::page_scripts::updater_js)};
    return context;
}

// Only delegates, so the context thread gets exactly what build_application_context returns, error
// included.
platform::Result<platform::Context> context_thread_main(platform::ContentRecord content) {
    return build_application_context(content);
}

}  // namespace tesmor
