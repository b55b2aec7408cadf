#pragma once
// Names and values the whole shell shares, fixed when the program is built.

#include <string>
#include <string_view>

#include "build_config.hpp"

namespace tesmor {

inline constexpr std::string_view kProductName = "Tesmor";
inline constexpr std::string_view kVersion = build_config::version;  // "0.15.10608"
inline constexpr std::string_view kIdentifier = "net.tesmor.client";
// Pages are served as tesmor://localhost/<path>.
inline constexpr std::string_view kContentScheme = "tesmor";
// The program's one window.
inline constexpr std::string_view kMainWindow = "main";
// What the window shows before the game page paints: the page's own background.
inline constexpr std::string_view kPageBackground = build_config::page_background;

// The game server the page talks to and the update check asks.
constexpr std::string_view default_server_origin() { return build_config::server_origin; }

// The one update endpoint: the updater plugin's configured endpoint and the one the update check
// sets, the same address.
inline std::string updater_endpoint() {
    return std::string(default_server_origin()) + "/updates/" + "live" + "/latest.json";
}

}  // namespace tesmor
