#pragma once
// A plugin: named, initialised once while the application is built, answering its own commands.

#include <string>

#include "platform/app/fwd.hpp"

namespace platform {

class Plugin {
public:
    virtual ~Plugin() = default;
    virtual std::string name() const = 0;
    // Called once while the application is built, before the setup step; may end the process
    // (the single-instance hand-over does).
    virtual void initialize(App&) {}
    // Called for "plugin:<name>|<command>" after the permission check. Return false when the
    // command is unknown; the framework then answers its own error.
    virtual bool handle(const std::string& /*command*/, Invocation&) { return false; }
};

}  // namespace platform
