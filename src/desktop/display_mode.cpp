// Where display-mode.json lives, reading and writing it, and applying a mode to the main window.
#include "src/desktop/display_mode.hpp"

#include "src/desktop/aspect.hpp"
#include "config/shell.hpp"
#include "src/desktop/config_files.hpp"
#include "src/desktop/fitted_size.hpp"
#include "platform/app/app.hpp"
#include "platform/app/context.hpp"
#include "platform/app/json.hpp"
#include "src/desktop/window_size.hpp"

namespace tesmor {

std::optional<std::filesystem::path> display_mode_path(const platform::App& app) {
    auto dir = app_config_dir(app.context().config.identifier);
    if (!dir) return std::nullopt;
    return *dir / "display-mode.json";
}

DisplayMode read_display_mode(const platform::App& app) {
    const auto path = display_mode_path(app);
    return parse_display_mode(path ? read_text_file(*path) : std::nullopt);
}

void write_display_mode(const platform::App& app, DisplayMode mode) {
    if (const auto path = display_mode_path(app)) write_file_whole(*path, display_mode_text(mode));
}

void apply_mode(const platform::App& app, DisplayMode mode) {
    const auto window = app.get_window(kMainWindow);
    if (!window) return;
    const bool fullscreen = mode == DisplayMode::Fullscreen;
    // The requests fail only for a window that is closing; the event tells the requested mode
    // either way.
    (void)window->set_fullscreen(fullscreen);
    if (!fullscreen) {
        (void)window->unmaximize();
        if (const auto size = read_window_size(app)) {
            const WindowSize fitted =
                fit_main_window(*size, window->work_area(), window->frame_extents().value_or(platform::FrameExtents{}));
            (void)window->set_size_logical(fitted.w, fitted.h);
        }
    }
    app.emit("fullscreen-changed", fullscreen);
}

}  // namespace tesmor
