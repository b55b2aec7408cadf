// The page's nine native commands.
#include "src/desktop/commands.hpp"

#include <string_view>

#include "config/shell.hpp"
#include "src/desktop/config_files.hpp"
#include "src/desktop/display_mode.hpp"
#include "platform/app/app.hpp"
#include "platform/app/invocation.hpp"
#include "platform/updater/install.hpp"
#include "platform/updater/updater.hpp"
#include "src/desktop/update_check.hpp"
#include "src/desktop/updater_state.hpp"

namespace tesmor {
namespace {

using platform::Invocation;
using platform::Json;

// A missing main window or a failed query answers false rather than rejecting.
void is_fullscreen(Invocation& inv) {
    const auto window = inv.app().get_window(kMainWindow);
    const auto on = window ? window->is_fullscreen() : platform::Result<bool>(false);
    inv.resolve(on.ok() && *on);
}

// Resolves at once with null, whether or not a download was started. The transfer task captures
// its own copy of the App, so it does not depend on this invocation.
void update_download(Invocation& inv) {
    const platform::App& app = inv.app();
    if (app.state<UpdaterState>().status().state == UpdateState::Available) {
        app.spawn_transfer([app] { download_update(app); });
    }
    inv.resolve(nullptr);
}

// take_bytes is called before either check, so it runs even when the call is then rejected for
// having no update.
void update_install(Invocation& inv) {
    const platform::App& app = inv.app();
    auto& state = app.state<UpdaterState>();
    const auto update = state.pending();
    const auto bytes = state.take_bytes();
    if (!update) return inv.reject("no update available");
    if (!bytes) return inv.reject("update not downloaded");
    const auto installed = platform::updater::install(*update, *bytes);
    if (installed.ok()) {
        // The restart replaces the process: a window size still queued would be lost.
        wait_for_queued_writes();
        // After a successful install the invocation is never resolved, since the restart ends the
        // process.
        app.restart();
        return;
    }
    // A failed install is reported through the status sink and also rejects the invocation with
    // the same message.
    report_updater_error(status_sink(app), installed.error().message());
    inv.reject(installed.error().message());
}

// The setters read "mode" first; an unreadable argument changes nothing.
template <class Apply>
void with_mode(Invocation& inv, Apply&& apply) {
    const auto mode = inv.arg_string("mode");
    if (!mode.ok()) return inv.reject(mode.error().message());
    // normalize_mode turns any text into a mode, so only a missing or non-string argument rejects.
    // The answer is the normalized name, which can differ from the text sent.
    const DisplayMode normalized = normalize_mode(*mode);
    apply(normalized);
    inv.resolve(std::string(display_mode_name(normalized)));
}

}  // namespace

// get_display_mode and boot_display_mode give the same answer, read from display-mode.json on each
// call.
bool command_dispatcher(Invocation& inv) {
    const std::string& name = inv.command();
    const platform::App& app = inv.app();
    if (name == "quit_app") {
        app.exit(0);
        inv.resolve(nullptr);
    } else if (name == "is_fullscreen") {
        is_fullscreen(inv);
    } else if (name == "update_status") {
        inv.resolve(to_json(app.state<UpdaterState>().status()));
    } else if (name == "update_download") {
        update_download(inv);
    } else if (name == "update_install") {
        update_install(inv);
    } else if (name == "get_display_mode" || name == "boot_display_mode") {
        inv.resolve(std::string(display_mode_name(read_display_mode(app))));
    } else if (name == "set_display_mode") {
        // set_display_mode saves the mode before applying it. apply_display_mode only applies it,
        // so a later read still gives the saved mode.
        with_mode(inv, [&](DisplayMode mode) {
            write_display_mode(app, mode);
            apply_mode(app, mode);
        });
    } else if (name == "apply_display_mode") {
        with_mode(inv, [&](DisplayMode mode) { apply_mode(app, mode); });
    } else {
        return false;
    }
    return true;
}

}  // namespace tesmor
