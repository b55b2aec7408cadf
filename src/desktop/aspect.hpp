#pragma once
// The 16:10 rule the main window keeps while windowed: the size a window is given, and what one
// resize event leads to.

#include <cstdint>
#include <optional>

#include "platform/app/window.hpp"
#include "src/settings/window_size_file.hpp"

namespace tesmor {

// What one resize event leads to.
struct AspectStep {
    enum class Action { Nothing, Correct, Save } action = Action::Nothing;
    platform::PhysicalSize correct_to;  // Correct: physical pixels
    WindowSize save;                    // Save: logical pixels
};
std::uint32_t aspect_target_height(std::uint32_t width);

// The size a window is given for `wanted` (logical pixels) in a work area of `room`: `wanted` as
// it is when it fits there once on the ratio, else the widest 16:10 size that fits, never below
// the window's minimum.
WindowSize fit_window_size(WindowSize wanted, WindowSize room);
// The same for the client area of a window whose frame, `frame`, must fit the work area too; a
// work area that could not be queried leaves `wanted` as it is.
WindowSize fit_window_size(WindowSize wanted, const platform::Result<platform::LogicalSize>& room,
                           const platform::FrameExtents& frame = {});
AspectStep aspect_step(bool fullscreen, bool maximized, std::optional<platform::PhysicalSize> size, double scale);

}  // namespace tesmor
