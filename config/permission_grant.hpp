#pragma once
// What pages may invoke: the permission manifests of the framework and the plugins, and the
// grant resolved from them for the window "main".

#include <vector>

#include "platform/app/acl.hpp"

namespace tesmor {

std::vector<platform::PermissionManifest> permission_manifests();

// Resolves the capability of the main window (local pages, window "main") over the manifests.
platform::PermissionGrant page_permission_grant(const std::vector<platform::PermissionManifest>& manifests);

}  // namespace tesmor
