// A size the program gave the main window to fit the screen, told apart from the player's.
#include "src/desktop/fitted_size.hpp"

#include <cmath>
#include <optional>

namespace tesmor {
namespace {

// The program has one main window, handled on the main thread only.
std::optional<WindowSize> fitted;

// As the file would hold them: whole logical pixels.
bool same_size(WindowSize a, WindowSize b) {
    return std::lround(a.w) == std::lround(b.w) && std::lround(a.h) == std::lround(b.h);
}

}  // namespace

WindowSize fit_main_window(WindowSize wanted, const platform::Result<platform::LogicalSize>& room,
                           const platform::FrameExtents& frame) {
    const WindowSize size = fit_window_size(wanted, room, frame);
    if (same_size(size, wanted))
        fitted.reset();
    else
        fitted = size;
    return size;
}

bool players_size(WindowSize size) {
    if (fitted && same_size(*fitted, size)) return false;
    fitted.reset();
    return true;
}

}  // namespace tesmor
