#pragma once
// The remembered window size and the 16:10 rule the main window keeps while windowed.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/app/app.hpp"

namespace tesmor {

struct WindowSize {
    double w = 0;
    double h = 0;
};

// A size counts only when both numbers are finite and at least the window's minimum.
std::optional<WindowSize> parse_window_size(const std::optional<std::string>& text);
std::string window_size_text(double w, double h);  // {"w":1280,"h":800}, rounded halves away from zero

std::optional<std::filesystem::path> window_size_path(const platform::App& app);
std::optional<WindowSize> read_window_size(const platform::App& app);
void save_window_size(const platform::App& app, double w, double h);

// What one resize event leads to.
struct AspectStep {
    enum class Action { Nothing, Correct, Save } action = Action::Nothing;
    platform::PhysicalSize correct_to;  // Correct: physical pixels
    WindowSize save;                    // Save: logical pixels
};
std::uint32_t aspect_target_height(std::uint32_t width);
AspectStep aspect_step(bool fullscreen, bool maximized, std::optional<platform::PhysicalSize> size, double scale);

void on_main_window_event(const platform::App& app, const platform::Window& window, const platform::WindowEvent& event);

}  // namespace tesmor
