// Where the self-update cycle stands, and the page's view of it.
#include "src/desktop/updater_state.hpp"
#include "platform/app/app.hpp"
#include "platform/app/json.hpp"

#include "platform/base/log.hpp"

namespace tesmor {

// The switch covers all six states; the last return only serves a value outside them.
std::string_view update_state_name(UpdateState state) {
    switch (state) {
        case UpdateState::None:
            return "none";
        case UpdateState::Checking:
            return "checking";
        case UpdateState::Available:
            return "available";
        case UpdateState::Downloading:
            return "downloading";
        case UpdateState::Ready:
            return "ready";
        case UpdateState::Failed:
            return "failed";
    }
    return "none";
}

// Every field goes out on every call, whatever the state, so a field from an earlier state, such
// as an old error, stays in the payload until something changes it.
platform::Json to_json(const UpdateStatus& s) {
    platform::Json j = platform::Json::object();
    j["state"] = update_state_name(s.state);
    j["version"] = s.version;
    j["currentVersion"] = s.current_version;
    j["notes"] = s.notes;
    j["downloaded"] = s.downloaded;
    j["total"] = s.total;
    j["error"] = s.error;
    return j;
}

UpdateStatus UpdaterState::status() const {
    std::lock_guard lock(status_mutex_);
    return status_;
}

std::optional<platform::updater::Update> UpdaterState::pending() const {
    std::lock_guard lock(pending_mutex_);
    return pending_;
}

// A moved-from optional still holds a value, so it is reset here: the bytes can be taken once, and
// a second call gives nullopt.
std::optional<std::vector<std::uint8_t>> UpdaterState::take_bytes() {
    std::lock_guard lock(bytes_mutex_);
    auto taken = std::move(bytes_);
    bytes_.reset();
    return taken;
}

void UpdaterState::set_pending(platform::updater::Update update) {
    std::lock_guard lock(pending_mutex_);
    pending_ = std::move(update);
}

void UpdaterState::set_bytes(std::vector<std::uint8_t> bytes) {
    std::lock_guard lock(bytes_mutex_);
    bytes_ = std::move(bytes);
}

namespace {

template <class F>
void set_status(const StatusSink& sink, F&& change) {
    // The payload is built from the returned copy, not from status(), so it shows exactly this
    // change even if another task changes the status before the emit.
    const UpdateStatus copy = sink.state.change_status(std::forward<F>(change));
    sink.emit("update-status", to_json(copy));
}

}  // namespace

StatusSink status_sink(const platform::App& app) {
    // The emitter holds its own copy of app, so the sink can travel into a task; state refers to
    // the UpdaterState the app manages.
    return {app.state<UpdaterState>(),
            [app](std::string_view event, const platform::Json& payload) { app.emit(event, payload); }};
}

void set_status_checking(const StatusSink& sink) {
    set_status(sink, [](UpdateStatus& s) { s.state = UpdateState::Checking; });
}

void set_status_none(const StatusSink& sink) {
    set_status(sink, [](UpdateStatus& s) { s.state = UpdateState::None; });
}

// Only these four fields change; downloaded, total and error keep their earlier values.
void set_status_available(const StatusSink& sink, std::string version, std::string current_version, std::string notes) {
    set_status(sink, [&](UpdateStatus& s) {
        s.state = UpdateState::Available;
        s.version = std::move(version);
        s.current_version = std::move(current_version);
        s.notes = std::move(notes);
    });
}

// Starting a download zeroes downloaded but keeps the previous total until the first progress
// report.
void set_status_downloading(const StatusSink& sink) {
    set_status(sink, [](UpdateStatus& s) {
        s.state = UpdateState::Downloading;
        s.downloaded = 0;
    });
}

// Progress leaves the state as it is, so it stays downloading.
void set_status_progress(const StatusSink& sink, std::uint64_t downloaded, std::uint64_t total) {
    set_status(sink, [&](UpdateStatus& s) {
        s.downloaded = downloaded;
        s.total = total;
    });
}

// Ready gives the package's full size as both numbers, e.g. 5000 bytes shows 5000 of 5000.
void set_status_ready(const StatusSink& sink, std::uint64_t size) {
    set_status(sink, [&](UpdateStatus& s) {
        s.state = UpdateState::Ready;
        s.downloaded = size;
        s.total = size;
    });
}

// The message goes into the status's error and out again on its own event, so a page can follow
// either one.
void report_updater_error(const StatusSink& sink, const std::string& message) {
    platform::log_line({"[updater] ", message});
    set_status(sink, [&](UpdateStatus& s) {
        s.state = UpdateState::Failed;
        s.error = message;
    });
    sink.emit("updater-failed", message);
}

}  // namespace tesmor
