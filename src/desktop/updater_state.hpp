#pragma once
// Where the self-update cycle stands, shared by the main thread and the update tasks. Three
// parts, each behind its own lock; no code holds two at once or holds one across I/O or an emit.

#include <cstdint>
#include <functional>
#include <string_view>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/app/fwd.hpp"
#include "platform/updater/updater.hpp"

namespace tesmor {

// Where the cycle stands; its name ("none", "checking", ...) is the "state" text of to_json.
enum class UpdateState { None, Checking, Available, Downloading, Ready, Failed };
std::string_view update_state_name(UpdateState state);

struct UpdateStatus {
    UpdateState state = UpdateState::None;
    std::string version;
    std::string current_version;
    std::string notes;
    std::uint64_t downloaded = 0;
    std::uint64_t total = 0;
    std::string error;

    bool operator==(const UpdateStatus&) const = default;
};

// The seven keys, in this order; texts are never null.
platform::Json to_json(const UpdateStatus& status);

class UpdaterState {
public:
    // Each accessor copies under the part's lock and releases it before returning.
    UpdateStatus status() const;
    std::optional<platform::updater::Update> pending() const;
    std::optional<std::vector<std::uint8_t>> take_bytes();

    void set_pending(platform::updater::Update update);
    void set_bytes(std::vector<std::uint8_t> bytes);

    // Applies `change` under the status lock and gives back a copy taken before the release.
    template <class F>
    UpdateStatus change_status(F&& change) {
        std::lock_guard lock(status_mutex_);
        change(status_);
        return status_;
    }

    // Whether the status lock is free right now; lets tests prove no emit happens under it.
    bool status_lock_free() const {
        std::unique_lock lock(status_mutex_, std::try_to_lock);
        return lock.owns_lock();
    }

private:
    mutable std::mutex bytes_mutex_;
    std::optional<std::vector<std::uint8_t>> bytes_;
    mutable std::mutex status_mutex_;
    UpdateStatus status_;
    mutable std::mutex pending_mutex_;
    std::optional<platform::updater::Update> pending_;
};

// Where status changes go: the shared state and the broadcast of events to every page.
struct StatusSink {
    UpdaterState& state;
    std::function<void(std::string_view event, const platform::Json& payload)> emit;
};
StatusSink status_sink(const platform::App& app);

// Every status change: apply, copy, release the lock, then emit "update-status" with the copy.
void set_status_checking(const StatusSink& sink);
void set_status_none(const StatusSink& sink);
void set_status_available(const StatusSink& sink, std::string version, std::string current_version, std::string notes);
void set_status_downloading(const StatusSink& sink);
void set_status_progress(const StatusSink& sink, std::uint64_t downloaded, std::uint64_t total);
void set_status_ready(const StatusSink& sink, std::uint64_t size);
// The standard-error line first, then "update-status", then "updater-failed".
void report_updater_error(const StatusSink& sink, const std::string& message);

}  // namespace tesmor
