#pragma once
// The main window's event handler: keeps the 16:10 rule while windowed and saves the size.

#include "src/desktop/aspect.hpp"
#include "src/desktop/fitted_size.hpp"
#include "platform/app/window.hpp"
#include "src/desktop/window_size.hpp"

namespace tesmor {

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
            // A size the program fitted to the screen keeps the player's size in the file.
            if (players_size(step.save)) save_window_size(app, step.save.w, step.save.h);
            break;
        case AspectStep::Action::Nothing:
            break;
    }
}

// The real window's handler is compiled once, in main_window_events.cpp.
extern template void on_main_window_event<platform::Window>(const platform::App&, const platform::Window&,
                                                            const platform::WindowEvent&);

}  // namespace tesmor
