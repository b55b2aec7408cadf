#pragma once
// The remembered window size and the 16:10 rule the main window keeps while windowed.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/app/window.hpp"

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

// The size a window is given for `wanted` (logical pixels) in a work area of `room`: `wanted` as
// it is when it fits there once on the ratio, else the widest 16:10 size that fits, never below
// the window's minimum. The work area bounds the client area: the frame the window manager adds
// is not known yet when a size is applied (a window not yet shown, or leaving fullscreen).
WindowSize fit_window_size(WindowSize wanted, WindowSize room);
// The same for a work area that could not be queried: `wanted` as it is.
WindowSize fit_window_size(WindowSize wanted, const platform::Result<platform::LogicalSize>& room);
AspectStep aspect_step(bool fullscreen, bool maximized, std::optional<platform::PhysicalSize> size, double scale);

// The main window's event handler. `Win` is platform::Window, or anything with its four queries
// and its request of a physical size.
template <class Win>
void on_main_window_event(const platform::App& app, const Win& window, const platform::WindowEvent& event) {
    if (event.kind != platform::WindowEvent::Kind::Resized) return;
    // A failed state query counts as not in that state.
    const auto fullscreen = window.is_fullscreen();
    if (fullscreen.ok() && *fullscreen) return;
    const auto maximized = window.is_maximized();
    if (maximized.ok() && *maximized) return;
    const auto size = window.inner_size();
    if (!size.ok()) return;
    const auto scale = window.scale_factor();
    const auto step = aspect_step(false, false, *size, scale.ok() ? *scale : 1.0);
    switch (step.action) {
        case AspectStep::Action::Correct:
            // Refused only by a window that is closing: nothing left to correct then.
            (void)window.set_size_physical(step.correct_to.width, step.correct_to.height);
            break;
        case AspectStep::Action::Save:
            save_window_size(app, step.save.w, step.save.h);
            break;
        case AspectStep::Action::Nothing:
            break;
    }
}

}  // namespace tesmor
