// Where window-size.json lives, and reading and saving the remembered size.
#include "src/desktop/window_size.hpp"

#include "src/desktop/config_files.hpp"
#include "platform/app/app.hpp"
#include "platform/app/context.hpp"

namespace tesmor {

std::optional<std::filesystem::path> window_size_path(const platform::App& app) {
    auto dir = app_config_dir(app.context().config.identifier);
    if (!dir) return std::nullopt;
    return *dir / "window-size.json";
}

std::optional<WindowSize> read_window_size(const platform::App& app) {
    const auto path = window_size_path(app);
    return path ? parse_window_size(read_text_file_or_queued(*path)) : std::nullopt;
}

void save_window_size(const platform::App& app, double w, double h) {
    // Written on the writer thread: a drag saves once per frame and must not wait for the disk.
    if (const auto path = window_size_path(app)) write_file_later(*path, window_size_text(w, h));
}

}  // namespace tesmor
