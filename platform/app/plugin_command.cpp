// The one home of the "plugin:" prefix of a plugin's command.
#include "platform/app/plugin_command.hpp"

namespace platform {

namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

}  // namespace

// "event" and "listen" give "plugin:event|listen"; the reserve is the exact length.
std::string plugin_command(std::string_view plugin, std::string_view command) {
    std::string name;
    name.reserve(kPluginPrefix.size() + plugin.size() + 1 + command.size());
    name.append(kPluginPrefix).append(plugin).append("|").append(command);
    return name;
}

bool is_plugin_command(std::string_view name) { return name.starts_with(kPluginPrefix); }

// The parts are views into `name`, which must outlive them. Splitting at the first "|" turns
// "plugin:a|b|c" into "a" and "b|c"; "plugin:event" gives none, and "plugin:|" gives two empty
// parts.
std::optional<PluginCommandName> split_plugin_command(std::string_view name) {
    if (!is_plugin_command(name)) return std::nullopt;
    name.remove_prefix(kPluginPrefix.size());
    const auto bar = name.find('|');
    if (bar == std::string_view::npos) return std::nullopt;
    return PluginCommandName{name.substr(0, bar), name.substr(bar + 1)};
}

}  // namespace platform
