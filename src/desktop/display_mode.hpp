#pragma once
// The saved display mode ("windowed" or "fullscreen"): where display-mode.json lives, reading
// and writing it, and applying a mode to the main window.

#include <filesystem>
#include <optional>

#include "platform/app/fwd.hpp"
#include "src/settings/display_mode_file.hpp"

namespace tesmor {

std::optional<std::filesystem::path> display_mode_path(const platform::App& app);
DisplayMode read_display_mode(const platform::App& app);
void write_display_mode(const platform::App& app, DisplayMode mode);

// Applies the mode to the window "main" and announces it with "fullscreen-changed".
void apply_mode(const platform::App& app, DisplayMode mode);

}  // namespace tesmor
