#pragma once
// The application context: everything the program is configured with, built before the loop runs.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/app/acl.hpp"
#include "platform/app/fwd.hpp"
#include "platform/app/icon.hpp"
#include "platform/app/json.hpp"
#include "platform/content/content_provider.hpp"

namespace platform {

struct Config {
    std::string product_name;
    std::string version;                 // "0.15.10608"
    std::string identifier;              // reverse-domain; names the data dirs and the bus name
    std::string content_scheme = "app";  // pages are served as <scheme>://localhost/<path>
    // csp, content_folder and bundle_icons: part of the configuration's fixed shape, not read yet.
    std::optional<std::string> csp;  // nothing: pages are served unchanged
    bool with_global_bridge = true;  // the page scripts are added to every page
    std::string content_folder;      // relative, as packed ("../web-dist")
    std::vector<std::string> bundle_icons;
    Json plugins = Json::object();  // plugin name -> its settings
};

// Part of the context's fixed shape; nothing reads it yet.
struct PackageInfo {
    std::string name;
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::string version;  // the text the numbers were parsed from
    std::string authors;
    std::string description;
    std::string crate_name;  // the native package's name
};

struct Context {
    Config config;
    PackageInfo package_info;
    Icon default_window_icon;
    std::unique_ptr<ContentProvider> assets;
    std::vector<std::string> page_scripts;  // added to every page at document start, in order
    std::vector<PermissionManifest> manifests;
    PermissionGrant grant;
};

}  // namespace platform
