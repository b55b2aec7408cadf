// A small application with the single-instance plugin, for the single-instance test.
//   PROBE_ID   application identifier
//   PROBE_OUT  file the callback writes {"args": [...], "cwd": "..."} to; then the app exits 0
//   PROBE_QUIT_AFTER_SETUP=1  exit right after the setup step
// Prints "setup ran" when its setup step runs.

#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <fstream>
#include <thread>

#include <glib.h>

#include "platform/app/app.hpp"
#include "platform/app/builder.hpp"
#include "platform/app/json.hpp"
#include "platform/plugins/single_instance/single_instance.hpp"

int main() {
    const char* id = std::getenv("PROBE_ID");
    const char* out = std::getenv("PROBE_OUT");
    const bool quit_after_setup = g_strcmp0(std::getenv("PROBE_QUIT_AFTER_SETUP"), "1") == 0;
    platform::Context context;
    context.config.identifier = id ? id : "org.example.probe";
    context.config.content_scheme = "probe";

    auto plugin = std::make_unique<platform::SingleInstancePlugin>(
        [out](platform::App& app, std::vector<std::string> args, std::string cwd) {
            if (out) std::ofstream(out) << platform::Json{{"args", args}, {"cwd", cwd}}.dump();
            app.exit(0);
        });
    auto result = platform::Builder::with_defaults()
                      .plugin(std::move(plugin))
                      .setup([quit_after_setup](platform::App& app) -> platform::Result<void> {
                          std::printf("setup ran\n");
                          std::fflush(stdout);
                          if (quit_after_setup) app.exit(0);
                          // Without a hand-over within a while, give up.
                          app.spawn([app] {
                              std::this_thread::sleep_for(std::chrono::seconds(30));
                              app.exit(3);
                          });
                          return {};
                      })
                      .run(std::move(context));
    if (!result.ok()) {
        std::fprintf(stderr, "probe: %s\n", result.error().message().c_str());
        return 2;
    }
    return *result;
}
