// The permission manifests of the framework and the plugins, and the grant resolved from them.
#include "config/permission_grant.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "config/shell.hpp"
#include "platform/app/plugin_command.hpp"

namespace tesmor {
namespace {

// One plugin's command names. Every command in both lists gets an allow- and a deny- permission,
// while only the defaults join the plugin's default set.
struct PluginCommands {
    std::string_view plugin;
    std::vector<std::string_view> defaults;  // the commands its default set allows
    std::vector<std::string_view> others;    // commands it has beyond the default set
};

// The framework's built-in plugins, which come with it.
const std::vector<PluginCommands>& built_in_plugin_commands() {
    // Built once on first call; its order is the order of the core default set and of the
    // manifests.
    static const std::vector<PluginCommands> kTable = {
        {"app",
         {"bundle_type", "framework_version", "identifier", "name", "register_listener", "remove_listener",
          "supports_multiple_windows", "version"},
         {"app_hide", "app_show", "set_app_theme", "default_window_icon"}},
        {"event", {"emit", "emit_to", "listen", "unlisten"}, {}},
        {"image", {"from_bytes", "from_path", "new", "rgba", "size"}, {}},
        {"menu",
         {"append",
          "create_default",
          "get",
          "insert",
          "is_checked",
          "is_enabled",
          "items",
          "new",
          "popup",
          "prepend",
          "remove",
          "remove_at",
          "set_accelerator",
          "set_as_app_menu",
          "set_as_help_menu_for_nsapp",
          "set_as_window_menu",
          "set_as_windows_menu_for_nsapp",
          "set_checked",
          "set_enabled",
          "set_icon",
          "set_text",
          "text"},
         {}},
        {"path",
         {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"},
         {}},
        {"resources", {"close"}, {}},
        {"tray",
         {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
          "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"},
         {}},
        {"webview",
         {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"},
         {"create_webview", "set_webview_zoom", "set_webview_size", "set_webview_position", "webview_close"}},
        {"window",
         {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
          "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
          "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
          "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
          "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
          "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
          "scale_factor",       "scene_identifier",   "theme",           "title"},
         {"close", "set_fullscreen", "set_position", "set_size", "set_title", "start_dragging", "maximize", "minimize",
          "unmaximize"}},
    };
    return kTable;
}

// The plugins the shell registers.
const std::vector<PluginCommands>& shell_plugin_commands() {
    static const std::vector<PluginCommands> kTable = {
        {"process", {"exit", "restart"}, {}},
        {"store",
         {"clear", "delete", "entries", "get", "get_store", "has", "keys", "length", "load", "reload", "reset", "save",
          "set", "values"},
         {}},
        {"updater", {"check", "download", "download_and_install", "install"}, {}},
    };
    return kTable;
}

// Permission identifiers use dashes while commands keep underscores, e.g. "set_app_theme" becomes
// "set-app-theme" and the permission is "allow-set-app-theme".
std::string dashed(std::string_view command) {
    std::string s(command);
    std::replace(s.begin(), s.end(), '_', '-');
    return s;
}

// Linear search that returns the first manifest with that plugin name, or nullptr when none has
// it.
const platform::PermissionManifest* manifest_of(const std::vector<platform::PermissionManifest>& manifests,
                                                std::string_view plugin) {
    for (const auto& m : manifests) {
        if (m.plugin == plugin) return &m;
    }
    return nullptr;
}

// "core:window:default" for a built-in plugin's set, "store:default" for another plugin's.
void expand(const std::vector<platform::PermissionManifest>& manifests, std::string_view reference,
            platform::PermissionGrant& grant) {
    std::string_view ref = reference;
    // "core:" is stripped only when a second colon follows, so "core:window:default" becomes
    // "window:default" but "core:default" stays and names the "core" manifest itself.
    if (ref.starts_with("core:") && ref.find(':', 5) != std::string_view::npos) ref.remove_prefix(5);
    const auto colon = ref.find(':');
    // References without a colon, or naming an unknown plugin below, add nothing and report no
    // error.
    if (colon == std::string_view::npos) return;
    const std::string_view plugin = ref.substr(0, colon);
    const std::string_view name = ref.substr(colon + 1);
    const auto* manifest = manifest_of(manifests, plugin);
    if (manifest == nullptr) return;
    // A default set expands each member in turn. Bare members get the plugin prefixed
    // ("allow-emit" becomes "event:allow-emit"), while the core set's members already carry their
    // own prefix. The shown manifests nest at most core, then a plugin's default, then its allow-
    // permissions.
    if (name == "default" && manifest->default_set) {
        for (const auto& member : manifest->default_set->permissions) {
            expand(manifests, member.find(':') == std::string::npos ? std::string(plugin) + ":" + member : member,
                   grant);
        }
        return;
    }
    // Any other name is matched against permission identifiers, and each allowed or denied command
    // gains one entry naming the main window. A reference expanded twice therefore appends the
    // same entry twice.
    for (const auto& permission : manifest->permissions) {
        if (permission.identifier != name) continue;
        const platform::GrantEntry entry{true, {}, {std::string(kMainWindow)}, {}, std::nullopt};
        for (const auto& command : permission.allow) {
            grant.allowed[platform::plugin_command(plugin, command)].push_back(entry);
        }
        for (const auto& command : permission.deny) {
            grant.denied[platform::plugin_command(plugin, command)].push_back(entry);
        }
    }
}

}  // namespace

// The "core" manifest comes first, and its default set names "core:<plugin>:default" for each
// built-in plugin. One manifest per plugin follows, built-in plugins before the shell's. For
// example, window's "close" has allow-close and deny-close but is not in window's default set, so
// the main window gains it only by an explicit reference.
std::vector<platform::PermissionManifest> permission_manifests() {
    std::vector<platform::PermissionManifest> manifests;
    platform::PermissionManifest core{"core", {}, platform::PermissionSet{"default", {}}};
    for (const auto& plugin : built_in_plugin_commands()) {
        core.default_set->permissions.push_back("core:" + std::string(plugin.plugin) + ":default");
    }
    manifests.push_back(std::move(core));
    // The built-in plugins first, then the plugins the shell registers.
    for (const auto* table : {&built_in_plugin_commands(), &shell_plugin_commands()}) {
        for (const auto& plugin : *table) {
            platform::PermissionManifest m{std::string(plugin.plugin), {}, platform::PermissionSet{"default", {}}};
            for (const auto* list : {&plugin.defaults, &plugin.others}) {
                for (auto command : *list) {
                    m.permissions.push_back({"allow-" + dashed(command), {std::string(command)}, {}});
                    m.permissions.push_back({"deny-" + dashed(command), {}, {std::string(command)}});
                }
            }
            for (auto command : plugin.defaults) m.default_set->permissions.push_back("allow-" + dashed(command));
            manifests.push_back(std::move(m));
        }
    }
    return manifests;
}

// Each reference in kCapability is expanded in order into one grant. The event, webview and window
// defaults are reached both through "core:default" and directly, so their commands carry two
// identical entries.
platform::PermissionGrant page_permission_grant(const std::vector<platform::PermissionManifest>& manifests) {
    // The main window's capability: the framework's defaults, the event, webview and window
    // defaults once more, and the defaults of the plugins the shell registers.
    static constexpr std::string_view kCapability[] = {
        "core:default",    "core:event:default", "core:webview:default", "core:window:default",
        "process:default", "store:default",      "updater:default",
    };
    platform::PermissionGrant grant;
    for (auto reference : kCapability) expand(manifests, reference, grant);
    grant.app_manifest = false;
    return grant;
}

}  // namespace tesmor
