// Reading and writing the text of display-mode.json.
#include "src/settings/display_mode_file.hpp"

#include "platform/base/json_document.hpp"

namespace tesmor {

std::string_view display_mode_name(DisplayMode mode) {
    return mode == DisplayMode::Windowed ? "windowed" : "fullscreen";
}

DisplayMode normalize_mode(std::string_view mode) {
    return mode == "windowed" ? DisplayMode::Windowed : DisplayMode::Fullscreen;
}

DisplayMode parse_display_mode(const std::optional<std::string>& text) {
    if (!text) return DisplayMode::Fullscreen;
    // Too deep counts as no file, as anything else unreadable does.
    const auto value = platform::parse_json_document(*text);
    if (value && value->is_object()) {
        const auto mode = value->find("mode");
        if (mode != value->end() && mode->is_string() && mode->get_ref<const std::string&>() == "windowed") {
            return DisplayMode::Windowed;
        }
    }
    return DisplayMode::Fullscreen;
}

std::string display_mode_text(DisplayMode mode) {
    return "{\"mode\":\"" + std::string(display_mode_name(mode)) + "\"}";
}

}  // namespace tesmor
