// Per-window permission check of the page's command calls: the grant's entries against a call.
#include "platform/app/acl.hpp"

#include <algorithm>

#include "platform/app/plugin_command.hpp"
#include "platform/base/text.hpp"

namespace platform {

namespace {

bool any_match(const std::vector<std::string>& patterns, std::string_view text) {
    return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& p) { return glob_match(p, text); });
}

// A remote page is known by its origin ("https://example.org"); a pattern may be written
// for the origin or for any address under it.
bool remote_matches(const std::string& pattern, const std::string& url) {
    if (url.empty() || pattern.empty()) return false;
    return glob_match(pattern, url) || glob_match(pattern, url + "/");
}

bool fits(const GrantEntry& entry, std::string_view window_label, std::string_view webview_label,
          const CallerOrigin& origin) {
    if (entry.local != origin.local) return false;
    if (!entry.local && !remote_matches(entry.remote_pattern, origin.url)) return false;
    return any_match(entry.webview_patterns, webview_label) || any_match(entry.window_patterns, window_label);
}

bool any_fits(const std::map<std::string, std::vector<GrantEntry>>& table, std::string_view command,
              std::string_view window_label, std::string_view webview_label, const CallerOrigin& origin) {
    const auto it = table.find(std::string(command));
    if (it == table.end()) return false;
    return std::any_of(it->second.begin(), it->second.end(),
                       [&](const GrantEntry& e) { return fits(e, window_label, webview_label, origin); });
}

AclDecision refused(std::string_view command) {
    return {false, "Command " + quoted_prefix(command) + " not allowed by ACL"};
}

}  // namespace

bool glob_match(std::string_view pattern, std::string_view text) {
    // Iterative matcher with one backtrack point: linear in practice, no recursion.
    std::size_t p = 0, t = 0;
    std::size_t star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || (pattern[p] != '*' && pattern[p] == text[t]))) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

AclDecision check_permission(const PermissionGrant& grant, std::string_view command, std::string_view window_label,
                             std::string_view webview_label, const CallerOrigin& origin) {
    const bool plugin_call = is_plugin_command(command);
    // Without a manifest of its own the application's commands are trusted from its own pages.
    if (!plugin_call && origin.local && !grant.app_manifest) return {true, {}};

    if (any_fits(grant.denied, command, window_label, webview_label, origin)) return refused(command);
    if (any_fits(grant.allowed, command, window_label, webview_label, origin)) return {true, {}};
    return refused(command);
}

}  // namespace platform
