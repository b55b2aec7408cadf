// The setup step: the window "main" on the game page, and the update check.
#include "src/desktop/setup_main_window.hpp"

#include <memory>

#include "config/shell.hpp"
#include "src/desktop/aspect.hpp"
#include "src/desktop/display_mode.hpp"
#include "src/desktop/env_options.hpp"
#include "src/desktop/fitted_size.hpp"
#include "src/desktop/init_script.hpp"
#include "src/desktop/main_window_events.hpp"
#include "platform/app/app.hpp"
#include "platform/app/window_builder.hpp"
#include "src/desktop/update_check.hpp"
#include "src/desktop/updater_state.hpp"
#include "src/desktop/window_size.hpp"

namespace tesmor {
namespace {

// The status turns to checking on this thread before the task starts, so the page sees "checking"
// as soon as setup runs; the task gets its own copy of app.
void spawn_update_check(platform::App& app) {
    set_status_checking(status_sink(app));
    app.spawn([app] { check_for_update(app); });
}

// A frame counts as told when any side is above zero; all four at zero means the window manager
// has said nothing yet.
bool told(const platform::FrameExtents& f) { return f.left > 0 || f.right > 0 || f.top > 0 || f.bottom > 0; }

// A window manager that does not tell the frame of a window before it is shown tells it once the
// window is: the size is then fitted again, frame included, once.
platform::Window::EventHandler refit_when_framed(WindowSize wanted, WindowSize started) {
    // The flag sits behind a shared pointer so every copy of this handler sees the same one, and
    // only one refit ever runs.
    return [wanted, started, done = std::make_shared<bool>(false)](const platform::Window& w,
                                                                   const platform::WindowEvent& event) {
        if (*done || event.kind != platform::WindowEvent::Kind::Resized) return;
        const auto frame = w.frame_extents();
        // A failed query or a frame still at zero waits for a later resize.
        if (!frame.ok() || !told(*frame)) return;
        *done = true;
        const WindowSize size = fit_main_window(wanted, w.work_area(), *frame);
        // Only a size that differs from the one the window was built with is requested, so a frame
        // that changes nothing adds no resize.
        if (size.w != started.w || size.h != started.h) (void)w.set_size_logical(size.w, size.h);
    };
}

}  // namespace

platform::Result<void> setup_main_window(platform::App& app) {
    const EnvOptions options = read_env_options();
    platform::Window::EventHandler refit;

    platform::WindowBuilder builder(app, std::string(kMainWindow), "tesmor.html");
    builder.title(options.title)
        .min_inner_size(kMinWindowSize.w, kMinWindowSize.h)
        .resizable(true)
        .background_color(std::string(kPageBackground))
        .initialization_script(initialization_script(options.auto_login));

    // Multi-instance windows skip the remembered size and mode: each starts windowed at the
    // minimum, with an optional position and data directory.
    if (options.multi) {
        builder.inner_size(kMinWindowSize.w, kMinWindowSize.h).fullscreen(false);
        if (options.position) builder.position(options.position->first, options.position->second);
        if (options.data_dir) builder.data_directory(*options.data_dir);
    } else {
        const DisplayMode mode = read_display_mode(app);
        // No remembered size, or one the file does not hold validly, starts from the default 1280
        // by 800.
        const WindowSize wanted = read_window_size(app).value_or(kDefaultWindowSize);
        // The frame is asked before the window exists; when no side is above zero the first fit
        // leaves the frame out.
        const platform::FrameExtents frame = builder.frame_extents();
        const WindowSize size = fit_main_window(wanted, builder.work_area(), frame);
        builder.inner_size(size.w, size.h).fullscreen(mode == DisplayMode::Fullscreen);
        // Leaving fullscreen fits the size again anyway.
        if (!told(frame) && mode == DisplayMode::Windowed) refit = refit_when_framed(wanted, size);
    }

    PLATFORM_TRY(const auto window, builder.build());
    // refit is empty unless a windowed single-instance start had no frame, so only that start gets
    // the extra handler.
    if (refit) window.on_window_event(std::move(refit));

    window.on_window_event(
        [app](const platform::Window& w, const platform::WindowEvent& event) { on_main_window_event(app, w, event); });

    // Multi-instance runs never check for updates, so their status is never set to checking here.
    if (!options.multi) spawn_update_check(app);
    return {};
}

}  // namespace tesmor
