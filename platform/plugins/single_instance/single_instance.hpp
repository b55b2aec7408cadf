#pragma once
// Single instance over the D-Bus session bus. The first launch owns the bus name derived from
// the application identifier and serves `org.SingleInstance.DBus.ExecuteCallback(as args,
// s cwd)`; a later launch calls it with its own arguments and working directory (bytes that are
// not UTF-8 replaced by U+FFFD) and exits with status 0 before any window exists; when the
// name's owner does not take the call within a few seconds, the launch says so in one line on
// standard error and exits with status 1. The running instance gets the callback on the main thread.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gio/gio.h>

#include "platform/app/app.hpp"
#include "platform/app/plugin.hpp"
#include "platform/base/gobject.hpp"

namespace platform {

class SingleInstancePlugin final : public Plugin {
public:
    using Callback = std::function<void(App&, std::vector<std::string> args, std::string cwd)>;

    explicit SingleInstancePlugin(Callback callback);
    ~SingleInstancePlugin() override;

    std::string name() const override { return "single-instance"; }
    void initialize(App& app) override;

    // The well-known bus name and the object path for an application identifier.
    static std::string bus_name(std::string_view identifier);
    static std::string object_path(std::string_view identifier);

    // Called by the bus when a later launch hands over.
    void deliver(std::vector<std::string> args, std::string cwd);

private:
    Callback callback_;
    WeakApp app_;
    detail::GRef<GDBusConnection> bus_;
    guint registration_ = 0;
    std::string name_;
    bool owner_ = false;
};

}  // namespace platform
