// Building the application from the plugins, the shell's state and commands, and running it.
#include "src/lib/run.hpp"

#include <pthread.h>

#include <cstdlib>
#include <memory>

#include "config/application_context.hpp"
#include "config/shell.hpp"
#include "embedded_content.hpp"
#include "platform/base/log.hpp"
#include "platform/content/content_table.hpp"
#include "platform/content/heap_tuning.hpp"
#include "platform/plugins/process/process.hpp"
#include "platform/plugins/single_instance/single_instance.hpp"
#include "platform/plugins/store/store.hpp"
#include "platform/plugins/updater/plugin.hpp"
#include "src/desktop/commands.hpp"
#include "src/desktop/display_mode.hpp"
#include "src/desktop/env_options.hpp"
#include "src/desktop/setup_main_window.hpp"
#include "src/desktop/updater_state.hpp"

namespace tesmor {
namespace {

constexpr std::size_t kContextStack = 8 * 1024 * 1024;

[[noreturn]] void fatal(const std::string& message) {
    platform::log_line(message);
    std::exit(101);
}

struct ContextJob {
    platform::ContentRecord content;
    platform::Result<platform::Context> context = platform::make_error("the context thread did not finish");
};

void* context_thread(void* arg) {
    auto* job = static_cast<ContextJob*>(arg);
    try {
        job->context = context_thread_main(job->content);
    } catch (...) {
        // Nothing may leave the thread as an exception; whatever escaped the build (std::bad_alloc
        // above all) leaves the job holding its failure.
    }
    return nullptr;
}

// The context is built on a thread of its own with a large stack while this thread waits.
platform::Context build_context_on_thread(platform::ContentRecord content) {
    ContextJob job{content};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kContextStack);
    pthread_t thread;
    const int created = pthread_create(&thread, &attr, &context_thread, &job);
    pthread_attr_destroy(&attr);
    if (created != 0) fatal("unable to create thread with 8MiB stack");
    pthread_join(thread, nullptr);
    // The reason stays unsaid: the one line below is all a failed context shows.
    if (!job.context) fatal("the generated application context failed during its creation");
    return std::move(job.context).value();
}

}  // namespace

platform::Builder configure_desktop(platform::Builder builder) {
    const bool multi = multi_instance_mode();
    if (!multi) {
        builder = std::move(builder).plugin(std::make_unique<platform::SingleInstancePlugin>(
            [](platform::App& app, std::vector<std::string> args, std::string cwd) {
                focus_main_window(app, args, cwd);
            }));
    }
    return std::move(builder)
        .plugin(std::make_unique<platform::ProcessPlugin>())
        .plugin(platform::UpdaterPlugin::Builder().build())
        .manage(std::make_shared<UpdaterState>())
        .invoke_handler(command_dispatcher);
}

void focus_main_window(platform::App& app, const std::vector<std::string>&, const std::string&) {
    const auto window = app.get_window(kMainWindow);
    if (!window) return;
    // Each request is tried on its own; a refusal changes nothing for the running instance.
    (void)window->unminimize();
    (void)window->set_focus();
}

platform::Builder desktop_builder() {
    auto builder = platform::Builder::with_defaults().plugin(std::make_unique<platform::StorePlugin>());
    return configure_desktop(std::move(builder)).setup(setup_main_window);
}

void run_application(platform::Builder builder) {
    platform::keep_heap_for_decoded_blocks();
    auto result = std::move(builder).run(build_context_on_thread(embedded_content_record()));
    if (!result.ok()) fatal("error while running Vestra: " + result.error().message());
    std::exit(*result);
}

void run() { run_application(desktop_builder()); }

}  // namespace tesmor
