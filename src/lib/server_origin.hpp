#pragma once
#include <string_view>

namespace tesmor {

// The game server the page talks to and the update check asks; fixed when the program is built.
constexpr std::string_view default_server_origin() { return TESMOR_SERVER_ORIGIN; }

}  // namespace tesmor
