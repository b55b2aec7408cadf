// The updater plugin: the page's "check", one request at a time, and the shell's updater builder.
#include "platform/plugins/updater/plugin.hpp"

#include <optional>
#include <utility>
#include <vector>

#include "platform/app/app.hpp"
#include "platform/app/context.hpp"
#include "platform/app/invocation.hpp"

namespace platform {

std::unique_ptr<Plugin> UpdaterPlugin::Builder::build() const { return std::make_unique<UpdaterPlugin>(); }

namespace updater {

UpdaterBuilder updater_builder(const App& app) {
    const Config& config = app.context().config;
    const auto it = config.plugins.find("updater");
    return UpdaterBuilder(config.version, it != config.plugins.end() ? *it : Json());
}

}  // namespace updater

// The calls waiting for the running check; empty when none runs. Main thread only.
struct UpdaterPlugin::Waiting {
    std::vector<Invocation> calls;
};

UpdaterPlugin::UpdaterPlugin() : waiting_(std::make_shared<Waiting>()) {}

bool UpdaterPlugin::handle(const std::string& command, Invocation& invocation) {
    if (command != "check") return false;
    // Every check asks the configured endpoints, fixed for the run, so one request answers all
    // the calls that come while it runs: a page calling in a loop costs one thread and socket.
    const bool running = !waiting_->calls.empty();
    waiting_->calls.push_back(invocation);
    if (running) return true;
    App app = invocation.app();
    auto builder = updater::updater_builder(app);
    // The check blocks on the network: run it on the task runtime and answer on the main thread.
    app.spawn([app, waiting = waiting_, builder = std::move(builder)]() mutable {
        std::optional<Json> answer;
        std::string error;
        if (auto updater = builder.build(); !updater) {
            error = updater.error().message();
        } else if (auto result = updater->check(); !result) {
            error = result.error().message();
        } else {
            answer = updater::check_answer(*result);
        }
        app.post([waiting = std::move(waiting), answer = std::move(answer), error = std::move(error)] {
            // Taken whole first: a check asked for from here on starts a request of its own.
            const auto calls = std::exchange(waiting->calls, {});
            for (const auto& call : calls) {
                if (answer)
                    call.resolve(*answer);
                else
                    call.reject(error);
            }
        });
    });
    return true;
}

}  // namespace platform
