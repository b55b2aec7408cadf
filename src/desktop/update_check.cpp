// The native steps of the self-update cycle: the check at start-up and the download.
#include "src/desktop/update_check.hpp"

#include "config/shell.hpp"
#include "src/desktop/download_progress.hpp"
#include "platform/app/app.hpp"
#include "platform/app/context.hpp"
#include "platform/base/log.hpp"
#include "platform/plugins/updater/plugin.hpp"
#include "platform/updater/updater.hpp"
#include "src/desktop/updater_state.hpp"

namespace tesmor {

// Each failing step below passes its message to report_updater_error and ends the task with
// nothing pending.
void check_for_update(platform::App app) {
    namespace up = platform::updater;
    const StatusSink sink = status_sink(app);
    auto builder = up::updater_builder(app);
    const std::string endpoint = updater_endpoint();
    if (!up::is_valid_url(endpoint)) {
        // A build defect: the status stays "checking".
        platform::log_line("valid updater endpoint URL");
        return;
    }
    if (auto set = builder.set_endpoints({endpoint}); !set.ok()) {
        report_updater_error(sink, set.error().message());
        return;
    }
    auto updater = builder.build();
    if (!updater.ok()) {
        report_updater_error(sink, updater.error().message());
        return;
    }
    auto checked = updater->check();
    if (!checked.ok()) {
        report_updater_error(sink, checked.error().message());
        return;
    }
    // A check that succeeds without an update sets the status to none.
    if (!checked->has_value()) {
        set_status_none(sink);
        return;
    }
    // The texts are copied out before the update is moved into the shared state, since afterwards
    // update no longer holds them.
    up::Update update = std::move(**checked);
    std::string version = update.version;
    std::string current = update.current_version;
    std::string notes = update.notes.value_or("");
    // pending is stored before the status says available, so a download asked for after that event
    // finds the update.
    sink.state.set_pending(std::move(update));
    set_status_available(sink, std::move(version), std::move(current), std::move(notes));
}

void download_update(platform::App app) {
    const StatusSink sink = status_sink(app);
    auto& state = sink.state;
    // The update is copied out under the lock, so the download runs without holding it; with
    // nothing pending the call does nothing and the status stays as it is.
    const auto update = state.pending();
    if (!update) return;
    set_status_downloading(sink);
    DownloadProgress progress(DownloadProgress::Clock::now());
    auto package = platform::updater::download(
        *update,
        [&](std::size_t length, std::optional<std::uint64_t> total) {
            // on_chunk decides which chunks give a report; only those change the status and emit
            // an event.
            if (auto report = progress.on_chunk(length, total, DownloadProgress::Clock::now())) {
                set_status_progress(sink, report->downloaded, report->total);
            }
        },
        [] {});
    if (!package.ok()) {
        report_updater_error(sink, package.error().message());
        return;
    }
    // The size is read before the bytes are moved into the state.
    const std::uint64_t size = package->size();
    state.set_bytes(std::move(*package));
    set_status_ready(sink, size);
}

}  // namespace tesmor
