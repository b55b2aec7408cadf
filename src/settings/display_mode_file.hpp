#pragma once
// display-mode.json: its text, read and written, and the two mode names.

#include <optional>
#include <string>
#include <string_view>

namespace tesmor {

// Exactly "windowed" stays windowed; every other string is fullscreen.
std::string normalize_mode(std::string_view mode);

// What a file's text means: "windowed" only for an object whose "mode" is exactly "windowed".
std::string parse_display_mode(const std::optional<std::string>& text);
std::string display_mode_text(std::string_view mode);  // {"mode":"windowed"}

}  // namespace tesmor
