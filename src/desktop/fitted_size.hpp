#pragma once
// A size the program gave the main window to fit the screen: not the player's choice, so the
// resizes it leads to leave the remembered size as it is until the player resizes the window.

#include "src/desktop/aspect.hpp"
#include "platform/app/window.hpp"

namespace tesmor {

// The size the main window gets for `wanted` (fit_window_size); when that is not `wanted`, it is
// remembered as the fitted size.
WindowSize fit_main_window(WindowSize wanted, const platform::Result<platform::LogicalSize>& room,
                           const platform::FrameExtents& frame);

// Whether a windowed size the window settled at (logical pixels) is the player's, to be saved:
// any size but the fitted one, which then is forgotten.
bool players_size(WindowSize size);

}  // namespace tesmor
