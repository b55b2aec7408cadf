// The updater plugin: the command "check" and the updater builder made from the configuration.
#include "platform/plugins/updater/plugin.hpp"

#include "platform/app/app.hpp"
#include "platform/app/context.hpp"
#include "platform/app/invocation.hpp"

namespace platform {

std::unique_ptr<Plugin> UpdaterPlugin::Builder::build() && { return std::make_unique<UpdaterPlugin>(); }
std::unique_ptr<Plugin> UpdaterPlugin::Builder::build() const& { return std::make_unique<UpdaterPlugin>(); }

namespace updater {

UpdaterBuilder updater_builder(const App& app) {
    const Config& config = app.context().config;
    const auto it = config.plugins.find("updater");
    return UpdaterBuilder(config.version, it != config.plugins.end() ? *it : Json());
}

}  // namespace updater

bool UpdaterPlugin::handle(const std::string& command, Invocation& invocation) {
    if (command != "check") return false;
    App app = invocation.app();
    auto builder = updater::updater_builder(app);
    // The check blocks on the network: run it on the task runtime and answer on the main thread.
    app.spawn([app, invocation, builder = std::move(builder)]() mutable {
        std::optional<Json> answer;
        std::string error;
        if (auto updater = builder.build(); !updater) {
            error = updater.error().message();
        } else if (auto result = updater->check(); !result) {
            error = result.error().message();
        } else {
            answer = updater::check_answer(*result);
        }
        app.post([invocation, answer = std::move(answer), error = std::move(error)] {
            if (answer)
                invocation.resolve(*answer);
            else
                invocation.reject(error);
        });
    });
    return true;
}

}  // namespace platform
