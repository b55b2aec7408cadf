#include "display_mode.hpp"

#include "config/shell.hpp"
#include "config_files.hpp"
#include "platform/app/app.hpp"
#include "platform/app/context.hpp"
#include "platform/app/json.hpp"
#include "window_size.hpp"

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

std::optional<std::filesystem::path> display_mode_path(const platform::App& app) {
    auto dir = app_config_dir(app.context().config.identifier);
    if (!dir) return std::nullopt;
    return *dir / "display-mode.json";
}

std::string read_display_mode(const platform::App& app) {
    const auto path = display_mode_path(app);
    return parse_display_mode(path ? read_text_file(*path) : std::nullopt);
}

void write_display_mode(const platform::App& app, std::string_view mode) {
    if (const auto path = display_mode_path(app)) write_file_whole(*path, display_mode_text(mode));
}

void apply_mode(const platform::App& app, std::string_view mode) {
    const auto window = app.get_window(kMainWindow);
    if (!window) return;
    const bool fullscreen = mode == "fullscreen";
    // The requests fail only for a window that is closing; the event tells the requested mode
    // either way.
    (void)window->set_fullscreen(fullscreen);
    if (!fullscreen) {
        (void)window->unmaximize();
        if (const auto size = read_window_size(app)) {
            const WindowSize fitted = fit_window_size(*size, window->work_area());
            (void)window->set_size_logical(fitted.w, fitted.h);
        }
    }
    app.emit("fullscreen-changed", fullscreen);
}

}  // namespace tesmor
