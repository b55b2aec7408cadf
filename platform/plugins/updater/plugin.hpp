#pragma once
// The updater plugin: offers the page the command "check" and gives the shell an updater
// builder made from the application's configuration.
//
// Pages may only check: "download", "download_and_install" and "install" are not offered to
// them (handle() answers false, so the framework rejects them); the shell drives those steps
// itself through the engine in updater.hpp.

#include <memory>
#include <string>

#include "platform/app/plugin.hpp"
#include "platform/updater/updater_builder.hpp"

namespace platform {

class UpdaterPlugin final : public Plugin {
public:
    class Builder {
    public:
        std::unique_ptr<Plugin> build() const;
    };

    UpdaterPlugin();

    std::string name() const override { return "updater"; }
    // "check": answers null or {version, currentVersion, notes, date} from a worker thread. A
    // check asked for while one runs waits for it and gets its answer.
    bool handle(const std::string& command, Invocation& invocation) override;

private:
    struct Waiting;
    std::shared_ptr<Waiting> waiting_;
};

namespace updater {

// A builder from app.context().config.version and config.plugins["updater"].
UpdaterBuilder updater_builder(const App& app);

}  // namespace updater

}  // namespace platform
