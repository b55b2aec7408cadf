#pragma once
// The script every document of the main window runs first: the server origin, an optional
// session token, then the desktop bridge.

#include <optional>
#include <string>
#include <string_view>

namespace tesmor {

std::string server_origin_script();
std::string token_script(std::string_view token);
std::string_view bridge_script();
std::string initialization_script(const std::optional<std::string>& auto_login);

}  // namespace tesmor
