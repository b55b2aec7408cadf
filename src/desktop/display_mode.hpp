#pragma once
// The saved display mode ("windowed" or "fullscreen") and applying a mode to the main window.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/app/fwd.hpp"

namespace tesmor {

// Exactly "windowed" stays windowed; every other string is fullscreen.
std::string normalize_mode(std::string_view mode);

// What a file's text means: "windowed" only for an object whose "mode" is exactly "windowed".
std::string parse_display_mode(const std::optional<std::string>& text);
std::string display_mode_text(std::string_view mode);  // {"mode":"windowed"}

std::optional<std::filesystem::path> display_mode_path(const platform::App& app);
std::string read_display_mode(const platform::App& app);
void write_display_mode(const platform::App& app, std::string_view mode);

// Applies the mode to the window "main" and announces it with "fullscreen-changed".
void apply_mode(const platform::App& app, std::string_view mode);

}  // namespace tesmor
