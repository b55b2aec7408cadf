// The script every document of the main window runs first.
#include "src/desktop/init_script.hpp"

#include "bridge_script.hpp"
#include "src/desktop/json_string.hpp"
#include "config/shell.hpp"

namespace tesmor {

// json_string makes the origin a quoted JavaScript string in the script, whatever characters the
// origin holds.
std::string server_origin_script() { return "window.__SERVER_URL__ = " + json_string(default_server_origin()) + ";\n"; }

std::string token_script(std::string_view token) {
    return "try{localStorage.setItem('tesmor_token'," + json_string(token) + ");}catch(e){}\n";
}

std::string_view bridge_script() { return scripts::bridge_js; }

std::string initialization_script(const std::optional<std::string>& auto_login) {
    std::string script = server_origin_script();
    // An absent or empty auto-login writes no token, so the script is the origin, then the token
    // if there is one, then the bridge.
    if (auto_login && !auto_login->empty()) script += token_script(*auto_login);
    script += bridge_script();
    return script;
}

}  // namespace tesmor
