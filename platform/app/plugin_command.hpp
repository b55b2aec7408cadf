#pragma once
// How a plugin's command is named on the command channel: "plugin:<plugin>|<command>".

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// "plugin:" + plugin + "|" + command, as a page invokes it and as the grant keys it.
std::string plugin_command(std::string_view plugin, std::string_view command);

// Whether `name` is a plugin's command (it begins "plugin:"), well formed or not; every other
// name is one of the application's own commands.
bool is_plugin_command(std::string_view name);

struct PluginCommandName {
    std::string_view plugin;
    std::string_view command;
};

// The plugin's name and its command, split at the first "|" after the prefix; none when `name`
// is no plugin command or has no "|".
std::optional<PluginCommandName> split_plugin_command(std::string_view name);

}  // namespace platform
