#pragma once
// display-mode.json: its text, read and written, and the two mode names.

#include <optional>
#include <string>
#include <string_view>

namespace tesmor {

enum class DisplayMode { Windowed, Fullscreen };
// "windowed" or "fullscreen": the mode's text in the file and in the commands.
std::string_view display_mode_name(DisplayMode mode);

// Exactly "windowed" stays windowed; every other string is fullscreen.
DisplayMode normalize_mode(std::string_view mode);

// What a file's text means: windowed only for an object whose "mode" is exactly "windowed".
DisplayMode parse_display_mode(const std::optional<std::string>& text);
std::string display_mode_text(DisplayMode mode);  // {"mode":"windowed"}

}  // namespace tesmor
