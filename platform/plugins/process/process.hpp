#pragma once
// The process plugin: the page may end the application with a code or start it anew.
//   plugin:process|exit {code}   ends the event loop; the process exits with `code`
//   plugin:process|restart       replaces the process with a new run of the program

#include "platform/app/plugin.hpp"

namespace platform {

class ProcessPlugin final : public Plugin {
public:
    std::string name() const override { return "process"; }
    bool handle(const std::string& command, Invocation& inv) override;
};

}  // namespace platform
