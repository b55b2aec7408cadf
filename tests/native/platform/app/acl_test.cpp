// The permission check of page calls, decided on the grant alone.

#include <gtest/gtest.h>

#include "platform/app/acl.hpp"

namespace {

using platform::AclDecision;
using platform::CallerOrigin;
using platform::GrantEntry;
using platform::PermissionGrant;

// An entry for local pages of window "main". The empty second field is the origin pattern, which
// only the remote entries below fill in.
GrantEntry local_main() { return GrantEntry{true, "", {"main"}, {}, std::nullopt}; }

// A grant shaped like the shell's: plugin commands for local pages of window "main", nothing
// denied; plus one denied and one remote entry to exercise those rules.
PermissionGrant sample_grant() {
    PermissionGrant g;
    g.allowed["plugin:event|listen"] = {local_main(), local_main()};
    g.allowed["plugin:store|get"] = {local_main()};
    g.allowed["plugin:process|exit"] = {local_main()};
    // No window pattern here, only a web view glob. The table shows that the entry fits when the
    // web view label matches, whatever the window is called.
    g.allowed["plugin:app|version"] = {GrantEntry{true, "", {}, {"viewer-*"}, std::nullopt}};
    g.allowed["plugin:window|title"] = {GrantEntry{false, "https://*.example.org", {"main"}, {}, std::nullopt}};
    // "?" stands for exactly one character. So "pop-a" fits and "pop-ab" does not.
    g.allowed["plugin:path|join"] = {GrantEntry{true, "", {"pop-?"}, {}, std::nullopt}};
    // A pattern for the addresses under an origin, and one for any remote page.
    g.allowed["plugin:window|theme"] = {GrantEntry{false, "https://app.example.org/*", {"main"}, {}, std::nullopt}};
    // "*" fits any remote origin except the empty one. The case remote_any_pattern_no_origin is
    // refused even though glob_match("*", "") holds, so an empty origin is turned away before
    // patterns are tried.
    g.allowed["plugin:window|scale_factor"] = {GrantEntry{false, "*", {"main"}, {}, std::nullopt}};
    g.allowed["plugin:menu|new"] = {local_main()};
    // The same command is both allowed and denied. The denied_first case expects the denial to
    // decide.
    g.denied["plugin:menu|new"] = {GrantEntry{true, "", {"main"}, {}, std::nullopt}};
    return g;
}

const CallerOrigin kLocal{true, "tesmor://localhost"};
const CallerOrigin kRemote{false, "https://evil.test"};
const CallerOrigin kRemoteExample{false, "https://games.example.org"};
const CallerOrigin kRemoteApp{false, "https://app.example.org"};

// The name field becomes the test's name. app_manifest is written onto the grant before the check,
// which switches the rule for own commands.
struct Case {
    const char* name;
    const char* command;
    const char* window;
    const char* webview;
    CallerOrigin origin;
    bool app_manifest;
    bool allowed;
};

class CheckPermission : public ::testing::TestWithParam<Case> {};

// Each case works on its own copy of the sample grant, so setting app_manifest cannot leak into
// other cases.
TEST_P(CheckPermission, Decides) {
    const Case& c = GetParam();
    PermissionGrant grant = sample_grant();
    grant.app_manifest = c.app_manifest;
    const AclDecision d = platform::check_permission(grant, c.command, c.window, c.webview, c.origin);
    EXPECT_EQ(d.allowed, c.allowed);
    // An allowed call carries an empty message. A refusal always carries the same sentence with
    // the command's name.
    if (c.allowed)
        EXPECT_EQ(d.message, "");
    else
        EXPECT_EQ(d.message, std::string("Command ") + c.command + " not allowed by ACL");
}

// The name generator uses each case's name field, so every name must be unique and made only of
// letters, digits and underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(
    Table, CheckPermission,
    ::testing::Values(
        // granted plugin commands: local page in "main" only
        Case{"listen_local_main", "plugin:event|listen", "main", "main", kLocal, false, true},
        Case{"store_get_local_main", "plugin:store|get", "main", "main", kLocal, false, true},
        Case{"process_exit_local_main", "plugin:process|exit", "main", "main", kLocal, false, true},
        Case{"listen_other_window", "plugin:event|listen", "second", "main", kLocal, false, false},
        Case{"listen_label_prefix", "plugin:event|listen", "mainx", "mainx", kLocal, false, false},
        Case{"listen_label_case", "plugin:event|listen", "Main", "Main", kLocal, false, false},
        Case{"listen_remote_main", "plugin:event|listen", "main", "main", kRemote, false, false},
        // not granted at all
        Case{"start_dragging", "plugin:window|start_dragging", "main", "main", kLocal, false, false},
        Case{"set_webview_zoom", "plugin:webview|set_webview_zoom", "main", "main", kLocal, false, false},
        Case{"plugin_prefix_only", "plugin:", "main", "main", kLocal, false, false},
        // web view patterns match too, as globs
        Case{"webview_glob", "plugin:app|version", "any", "viewer-7", kLocal, false, true},
        Case{"webview_glob_miss", "plugin:app|version", "viewer-7", "other", kLocal, false, false},
        Case{"window_glob_one_char", "plugin:path|join", "pop-a", "x", kLocal, false, true},
        Case{"window_glob_two_chars", "plugin:path|join", "pop-ab", "x", kLocal, false, false},
        // remote entries fit remote pages whose origin matches
        Case{"remote_pattern_match", "plugin:window|title", "main", "main", kRemoteExample, false, true},
        Case{"remote_pattern_miss", "plugin:window|title", "main", "main", kRemote, false, false},
        Case{"remote_entry_local_page", "plugin:window|title", "main", "main", kLocal, false, false},
        Case{"remote_path_pattern_origin", "plugin:window|theme", "main", "main", kRemoteApp, false, true},
        Case{"remote_path_pattern_other", "plugin:window|theme", "main", "main", kRemoteExample, false, false},
        Case{"remote_any_pattern", "plugin:window|scale_factor", "main", "main", kRemote, false, true},
        Case{"remote_any_pattern_no_origin", "plugin:window|scale_factor", "main", "main", CallerOrigin{false, ""},
             false, false},
        // denied wins over allowed
        Case{"denied_first", "plugin:menu|new", "main", "main", kLocal, false, false},
        // own commands: trusted from local pages without an app manifest, in any window
        Case{"own_local_main", "quit_app", "main", "main", kLocal, false, true},
        Case{"own_local_other_window", "set_display_mode", "second", "second", kLocal, false, true},
        Case{"own_unknown_local", "no_such_command", "main", "main", kLocal, false, true},
        Case{"own_remote", "quit_app", "main", "main", kRemote, false, false},
        Case{"own_remote_null_origin", "update_status", "main", "main", CallerOrigin{false, "null"}, false, false},
        Case{"own_remote_no_origin", "update_status", "main", "main", CallerOrigin{false, ""}, false, false},
        Case{"own_local_with_manifest", "quit_app", "main", "main", kLocal, true, false}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// With an app manifest, an own command needs an entry like any plugin command. Given local_main,
// it passes in "main" and is refused in "other".
TEST(CheckPermission, OwnCommandUnderManifestPassesWhenGranted) {
    PermissionGrant grant = sample_grant();
    grant.app_manifest = true;
    grant.allowed["quit_app"] = {local_main()};
    EXPECT_TRUE(platform::check_permission(grant, "quit_app", "main", "main", kLocal).allowed);
    EXPECT_FALSE(platform::check_permission(grant, "quit_app", "other", "other", kLocal).allowed);
}

// A default grant holds no entries. Every plugin command falls through to the refusal.
TEST(CheckPermission, EmptyGrantRefusesEveryPluginCommand) {
    const PermissionGrant grant;
    const auto d = platform::check_permission(grant, "plugin:event|listen", "main", "main", kLocal);
    EXPECT_FALSE(d.allowed);
    EXPECT_EQ(d.message, "Command plugin:event|listen not allowed by ACL");
}

struct GlobCase {
    const char* pattern;
    const char* text;
    bool match;
};

class GlobMatch : public ::testing::TestWithParam<GlobCase> {};

// The table fixes the glob rules. "*" matches any run, including an empty one. "?" matches exactly
// one character. "[" is an ordinary character. An empty pattern matches only empty text.
TEST_P(GlobMatch, Matches) {
    const auto& c = GetParam();
    EXPECT_EQ(platform::glob_match(c.pattern, c.text), c.match) << c.pattern << " vs " << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, GlobMatch,
    ::testing::Values(GlobCase{"main", "main", true}, GlobCase{"main", "main2", false}, GlobCase{"main", "mai", false},
                      GlobCase{"main", "", false}, GlobCase{"", "", true}, GlobCase{"", "a", false},
                      GlobCase{"*", "", true}, GlobCase{"*", "anything", true}, GlobCase{"m*n", "main", true},
                      GlobCase{"m*n", "mains", false}, GlobCase{"*-*-x", "a-b-c-x", true},
                      GlobCase{"a*b*c", "abbbc", true}, GlobCase{"a*b*c", "acb", false}, GlobCase{"?", "a", true},
                      GlobCase{"?", "", false}, GlobCase{"??", "a", false}, GlobCase{"w-?", "w-1", true},
                      GlobCase{"[ab]", "a", false}, GlobCase{"[ab]", "[ab]", true}, GlobCase{"***a", "bba", true},
                      GlobCase{"https://*.example.org", "https://x.example.org", true},
                      GlobCase{"https://*.example.org", "http://x.example.org", false}));

}  // namespace
