#pragma once
// Per-window permission check of the page's command calls.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Where the calling page came from, decided from its real address (the request's Origin),
// never from anything the page says.
struct CallerOrigin {
    bool local = true;
    std::string url;  // the page's origin or address when remote
};

struct GrantEntry {
    bool local = true;  // else remote, with `remote_pattern`
    std::string remote_pattern;
    std::vector<std::string> window_patterns;  // glob patterns of window labels
    std::vector<std::string> webview_patterns;
    std::optional<unsigned> scope;
};

struct PermissionGrant {
    std::map<std::string, std::vector<GrantEntry>> allowed;  // "plugin:event|listen" -> entries
    std::map<std::string, std::vector<GrantEntry>> denied;
    std::map<unsigned, std::string> global_scopes;
    std::map<unsigned, std::string> command_scopes;
    bool app_manifest = false;  // true puts the application's own commands under the check
};

struct Permission {
    std::string identifier;          // "allow-listen"
    std::vector<std::string> allow;  // commands
    std::vector<std::string> deny;
};

struct PermissionSet {
    std::string identifier;  // "default"
    std::vector<std::string> permissions;
};

struct PermissionManifest {
    std::string plugin;  // "core", "event", "store", …
    std::vector<Permission> permissions;
    std::optional<PermissionSet> default_set;
};

struct AclDecision {
    bool allowed = false;
    std::string message;  // when refused: "Command <name> not allowed by ACL"
};

// Decides one call. `command` as invoked ("plugin:window|title" or an own command's name).
AclDecision check_permission(const PermissionGrant& grant, std::string_view command, std::string_view window_label,
                             std::string_view webview_label, const CallerOrigin& origin);

// Glob match of a label pattern: "*" any run, "?" one character, everything else literal.
bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace platform
