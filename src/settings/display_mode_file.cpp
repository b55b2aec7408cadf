// Reading and writing the text of display-mode.json.
#include "display_mode_file.hpp"

#include <nlohmann/json.hpp>

namespace tesmor {

std::string normalize_mode(std::string_view mode) { return mode == "windowed" ? "windowed" : "fullscreen"; }

std::string parse_display_mode(const std::optional<std::string>& text) {
    if (!text) return "fullscreen";
    const auto value = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (value.is_object()) {
        const auto mode = value.find("mode");
        if (mode != value.end() && mode->is_string() && mode->get_ref<const std::string&>() == "windowed") {
            return "windowed";
        }
    }
    return "fullscreen";
}

std::string display_mode_text(std::string_view mode) { return "{\"mode\":\"" + std::string(mode) + "\"}"; }

}  // namespace tesmor
