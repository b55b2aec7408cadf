#pragma once
// Building the application and running it.
#include <string>
#include <vector>

#include "platform/app/builder.hpp"

namespace tesmor {

// Builds the application and runs it; does not come back while it runs.
[[noreturn]] void run();

// The builder as run() fills it: plugins, managed state, commands and the setup step.
platform::Builder desktop_builder();
// Builds the application context on its own thread and runs the application; ends the process.
[[noreturn]] void run_application(platform::Builder builder);

platform::Builder configure_desktop(platform::Builder builder);

// A second launch hands over to this instance: bring the window "main" forward.
void focus_main_window(platform::App& app, const std::vector<std::string>& args, const std::string& cwd);

}  // namespace tesmor
