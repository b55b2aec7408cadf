// The naming of a plugin's command: made, recognised and split in one place.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/app/plugin_command.hpp"

namespace {

// A plugin's command name is "plugin:", the plugin's name, a bar and the command's name, joined as
// they are with nothing escaped.
TEST(PluginCommand, IsNamedWithThePrefixAndABar) {
    EXPECT_EQ(platform::plugin_command("event", "listen"), "plugin:event|listen");
    EXPECT_EQ(platform::plugin_command("store", "set"), "plugin:store|set");
}

// Recognition looks only at the "plugin:" prefix, and case counts. Splitting also needs a bar and
// cuts at the first one, so later bars stay in the command. An empty plugin name or command name
// still splits.
TEST(PluginCommand, IsRecognisedAndSplitAtTheFirstBar) {
    const struct {
        std::string_view name;
        bool plugin;
        std::optional<std::pair<std::string_view, std::string_view>> split;
    } cases[] = {
        {"plugin:event|listen", true, {{"event", "listen"}}},
        {"plugin:a|b|c", true, {{"a", "b|c"}}},
        {"plugin:|x", true, {{"", "x"}}},
        {"plugin:event|", true, {{"event", ""}}},
        {"plugin:event", true, std::nullopt},  // a plugin's command, but no such command
        {"plugin:", true, std::nullopt},
        {"quit_app", false, std::nullopt},
        {"Plugin:event|listen", false, std::nullopt},
        {"plugin", false, std::nullopt},
        {"", false, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::is_plugin_command(c.name), c.plugin) << c.name;
        const auto split = platform::split_plugin_command(c.name);
        ASSERT_EQ(split.has_value(), c.split.has_value()) << c.name;
        if (!split) continue;
        EXPECT_EQ(split->plugin, c.split->first) << c.name;
        EXPECT_EQ(split->command, c.split->second) << c.name;
    }
}

}  // namespace
