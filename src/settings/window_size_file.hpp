#pragma once
// window-size.json: its text, read and written, and the window sizes the shell knows by name.

#include <optional>
#include <string>

namespace tesmor {

struct WindowSize {
    double w = 0;
    double h = 0;
};

// The smallest window, also the size of every window of a multi-instance run.
inline constexpr WindowSize kMinWindowSize{1024, 640};
// The size of a first windowed start, before any size is remembered.
inline constexpr WindowSize kDefaultWindowSize{1280, 800};

// A size counts only when both numbers are finite and at least the window's minimum.
std::optional<WindowSize> parse_window_size(const std::optional<std::string>& text);
std::string window_size_text(double w, double h);  // {"w":1280,"h":800}, rounded halves away from zero

}  // namespace tesmor
