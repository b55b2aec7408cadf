// The setup step: the window "main" on the game page, and the update check.
#include "src/desktop/setup_main_window.hpp"

#include "src/desktop/aspect.hpp"
#include "config/shell.hpp"
#include "src/desktop/display_mode.hpp"
#include "src/desktop/env_options.hpp"
#include "src/desktop/init_script.hpp"
#include "src/desktop/main_window_events.hpp"
#include "platform/app/app.hpp"
#include "platform/app/window_builder.hpp"
#include "src/desktop/update_check.hpp"
#include "src/desktop/updater_state.hpp"
#include "src/desktop/window_size.hpp"

namespace tesmor {
namespace {

void spawn_update_check(platform::App& app) {
    set_status_checking(status_sink(app));
    app.spawn([app] { check_for_update(app); });
}

}  // namespace

platform::Result<void> setup_main_window(platform::App& app) {
    const EnvOptions options = read_env_options();

    platform::WindowBuilder builder(app, std::string(kMainWindow), "tesmor.html");
    builder.title(options.title)
        .min_inner_size(kMinWindowSize.w, kMinWindowSize.h)
        .resizable(true)
        .initialization_script(initialization_script(options.auto_login));

    if (options.multi) {
        builder.inner_size(kMinWindowSize.w, kMinWindowSize.h).fullscreen(false);
        if (options.position) builder.position(options.position->first, options.position->second);
        if (options.data_dir) builder.data_directory(*options.data_dir);
    } else {
        const DisplayMode mode = read_display_mode(app);
        const WindowSize size =
            fit_window_size(read_window_size(app).value_or(kDefaultWindowSize), builder.work_area());
        builder.inner_size(size.w, size.h).fullscreen(mode == DisplayMode::Fullscreen);
    }

    PLATFORM_TRY(const auto window, builder.build());

    window.on_window_event(
        [app](const platform::Window& w, const platform::WindowEvent& event) { on_main_window_event(app, w, event); });

    if (!options.multi) spawn_update_check(app);
    return {};
}

}  // namespace tesmor
