// What the pages of the main window may invoke.
#include <gtest/gtest.h>

#include <algorithm>

#include "config/permission_grant.hpp"

namespace tesmor {
namespace {

const platform::PermissionGrant& grant() {
    static const auto kGrant = page_permission_grant(permission_manifests());
    return kGrant;
}

// Every key in the grant has at least one entry, and every entry fits only local pages of window
// "main", with no web view pattern and no scope. The counts agree with each other: 112 keys, of
// which 36 have two entries, give 76 + 36 × 2 = 148 entries.
TEST(PermissionGrant, Shape) {
    std::size_t entries = 0, doubled = 0;
    for (const auto& [key, list] : grant().allowed) {
        ASSERT_FALSE(list.empty()) << key;
        entries += list.size();
        // Counts the commands granted twice. Per the table in PerPlugin, these are exactly the
        // event, webview and window commands.
        if (list.size() == 2) ++doubled;
        for (const auto& e : list) {
            EXPECT_TRUE(e.local) << key;
            EXPECT_EQ(e.window_patterns, std::vector<std::string>{"main"}) << key;
            EXPECT_TRUE(e.webview_patterns.empty()) << key;
            EXPECT_FALSE(e.scope) << key;
        }
    }
    EXPECT_EQ(grant().allowed.size(), 112u);
    EXPECT_EQ(entries, 148u);
    EXPECT_EQ(doubled, 36u);
    EXPECT_TRUE(grant().denied.empty());
    EXPECT_TRUE(grant().global_scopes.empty());
    EXPECT_TRUE(grant().command_scopes.empty());
    // The grant does not come from an app manifest. The Decisions test below relies on this when
    // it expects own commands to pass.
    EXPECT_FALSE(grant().app_manifest);
}

// The rows add up to the totals above. Their commands sum to 112 keys. The rows with two entries
// each are event 4 + webview 4 + window 28, which is the 36 doubled keys.
TEST(PermissionGrant, PerPlugin) {
    const struct {
        const char* plugin;
        std::size_t commands, entries_each;
    } cases[] = {{"app", 8, 1},     {"event", 4, 2},     {"image", 5, 1},  {"menu", 22, 1},
                 {"path", 8, 1},    {"resources", 1, 1}, {"tray", 12, 1},  {"webview", 4, 2},
                 {"window", 28, 2}, {"process", 2, 1},   {"store", 14, 1}, {"updater", 4, 1}};
    for (const auto& c : cases) {
        // The trailing bar keeps a plugin's count from taking in keys of another plugin whose name
        // only begins with the same text.
        const std::string prefix = std::string("plugin:") + c.plugin + "|";
        std::size_t n = 0;
        for (const auto& [key, list] : grant().allowed) {
            if (!key.starts_with(prefix)) continue;
            ++n;
            EXPECT_EQ(list.size(), c.entries_each) << key;
        }
        EXPECT_EQ(n, c.commands) << c.plugin;
    }
}

// Only queries and the internal maximize toggle are granted for windows. Setters, closing,
// dragging and zoom have no key at all.
TEST(PermissionGrant, WindowSetGrantsQueriesOnly) {
    for (const char* key : {"plugin:window|set_size", "plugin:window|set_fullscreen", "plugin:window|set_title",
                            "plugin:window|close", "plugin:window|start_dragging", "plugin:webview|set_webview_zoom"}) {
        EXPECT_EQ(grant().allowed.count(key), 0u) << key;
    }
    EXPECT_EQ(grant().allowed.count("plugin:window|internal_toggle_maximize"), 1u);
    EXPECT_EQ(grant().allowed.count("plugin:event|listen"), 1u);
}

// The first manifest, "core", has no permissions of its own and only a default set of nine names.
// Every later manifest needs a default set that names only its own permissions. Each permission is
// "allow-" or "deny-" followed by a name without underscores, covering exactly one command.
TEST(PermissionManifests, EveryCommandHasAllowAndDeny) {
    const auto manifests = permission_manifests();
    ASSERT_EQ(manifests.size(), 13u);
    EXPECT_EQ(manifests.front().plugin, "core");
    EXPECT_TRUE(manifests.front().permissions.empty());
    EXPECT_EQ(manifests.front().default_set->permissions.size(), 9u);
    for (std::size_t i = 1; i < manifests.size(); ++i) {
        const auto& m = manifests[i];
        ASSERT_TRUE(m.default_set) << m.plugin;
        for (const auto& p : m.permissions) {
            const bool allow = p.identifier.starts_with("allow-");
            EXPECT_TRUE(allow || p.identifier.starts_with("deny-")) << p.identifier;
            EXPECT_EQ(p.identifier.find('_'), std::string::npos) << p.identifier;
            EXPECT_EQ((allow ? p.allow : p.deny).size(), 1u);
        }
        for (const auto& name : m.default_set->permissions) {
            EXPECT_TRUE(std::any_of(m.permissions.begin(), m.permissions.end(),
                                    [&](const platform::Permission& p) { return p.identifier == name; }))
                << m.plugin << " " << name;
        }
    }
}

// Commands without the "plugin:" prefix pass from local pages in any window, even unknown ones.
// They are refused from remote pages. Plugin commands pass only where the grant lists them.
TEST(PermissionCheck, Decisions) {
    const platform::CallerOrigin local{true, ""};
    const platform::CallerOrigin remote{false, "https://elsewhere.example"};
    const struct {
        const char* command;
        const char* window;
        platform::CallerOrigin origin;
        bool allowed;
    } cases[] = {
        {"plugin:event|listen", "main", local, true},
        {"plugin:store|get", "main", local, true},
        {"plugin:process|exit", "main", local, true},
        {"plugin:window|start_dragging", "main", local, false},
        {"plugin:webview|set_webview_zoom", "main", local, false},
        {"plugin:event|listen", "other", local, false},
        {"plugin:event|listen", "main", remote, false},
        {"quit_app", "main", local, true},
        {"quit_app", "other", local, true},
        {"quit_app", "main", remote, false},
        {"set_display_mode", "main", remote, false},
        {"no_such_command", "main", local, true},
    };
    for (const auto& c : cases) {
        // "main" is given as the web view label for every case. So only the window label and the
        // origin vary here.
        const auto d = platform::check_permission(grant(), c.command, c.window, "main", c.origin);
        EXPECT_EQ(d.allowed, c.allowed) << c.command << " in " << c.window << (c.origin.local ? " local" : " remote");
        if (!c.allowed) {
            EXPECT_EQ(d.message, std::string("Command ") + c.command + " not allowed by ACL");
        }
    }
}

}  // namespace
}  // namespace tesmor
