// The builder and the task runtime: plugins in order, state, setup, exit codes, threads.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <typeinfo>

#include "tests/native/platform/app/harness.hpp"
#include "platform/app/native.hpp"

namespace {

using apptest::wait_for;
using platform::App;
using platform::Builder;
using platform::Result;

// Counter and Name are distinct types, so each can be managed once. State is looked up by type.
struct Counter {
    int value = 0;
};
struct Name {
    std::string text;
};

// Logs each initialisation. The "(windows exist)" suffix would show if windows were already open
// at that point, and the expected log of the first test has none.
class Recording final : public platform::Plugin {
public:
    Recording(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
    std::string name() const override { return name_; }
    void initialize(App& app) override {
        log_.push_back("init " + name_ + (app.windows().empty() ? "" : " (windows exist)"));
    }

private:
    std::string name_;
    // A reference to the test's vector, so the vector must outlive the plugin and the run.
    std::vector<std::string>& log_;
};

class ExitsAtInit final : public platform::Plugin {
public:
    std::string name() const override { return "exits"; }
    // Asks for exit code 5 before setup has had a chance to run.
    void initialize(App& app) override { app.exit(5); }
};

// Plugins initialise in the order they were added, and setup runs after all of them, once.
// state<T> hands back the stored object, so the change to 4 is visible through try_state.
// try_state returns null for a type that was never managed.
TEST(Builder, InitialisesPluginsInOrderThenRunsSetupOnceWithState) {
    std::vector<std::string> log;
    auto builder = Builder::with_defaults()
                       .plugin(std::make_unique<Recording>("first", log))
                       .plugin(std::make_unique<Recording>("second", log))
                       .manage(std::make_shared<Counter>(Counter{3}))
                       .manage(std::make_shared<Name>(Name{"n"}));
    // run_app puts the body in setup, so the exit code 17 asked for there becomes the run's
    // result.
    const int code = apptest::run_app(std::move(builder), apptest::make_context({}), [&](App& app) {
        log.push_back("setup");
        EXPECT_EQ(app.state<Counter>().value, 3);
        app.state<Counter>().value = 4;
        EXPECT_EQ(app.try_state<Counter>()->value, 4);
        EXPECT_EQ(app.state<Name>().text, "n");
        EXPECT_EQ(app.try_state<std::string>(), nullptr);
        EXPECT_EQ(app.context().config.product_name, "Fixture");
        app.exit(17);
    });
    EXPECT_EQ(code, 17);
    EXPECT_EQ(log, (std::vector<std::string>{"init first", "init second", "setup"}));
}

// The body itself runs on the main thread inside setup. wait_for keeps the main loop turning, so
// work posted from the spawned task can run there meanwhile. The App copies captured by value act
// on the same running app, as the final exit code 42 shows.
TEST(Builder, ExitFromAnotherThreadAndPostRunsOnTheMainThread) {
    const int code = apptest::run_app(Builder::with_defaults(), apptest::make_context({}), [&](App& app) {
        const auto main_thread = std::this_thread::get_id();
        std::atomic<int> posted_on_main{-1};
        std::atomic<int> spawned_elsewhere{-1};
        app.spawn([app, main_thread, &posted_on_main, &spawned_elsewhere] {
            spawned_elsewhere = std::this_thread::get_id() != main_thread;
            app.post([main_thread, &posted_on_main] { posted_on_main = std::this_thread::get_id() == main_thread; });
        });
        ASSERT_TRUE(wait_for([&] { return posted_on_main >= 0; }));
        EXPECT_EQ(spawned_elsewhere, 1);
        EXPECT_EQ(posted_on_main, 1);

        // Many tasks run beside each other and all finish.
        std::atomic<int> done{0};
        // 64 tasks, each adding one. Reaching 64 means every task ran.
        for (int i = 0; i < 64; ++i) app.spawn([&done] { ++done; });
        ASSERT_TRUE(wait_for([&] { return done == 64; }));

        // A task that throws does not take the runtime down.
        app.spawn([] { throw std::runtime_error("task failure"); });
        std::atomic<bool> after{false};
        app.spawn([&after] { after = true; });
        ASSERT_TRUE(wait_for([&] { return after.load(); }));

        // The exit comes from a plain detached thread. exit_requested is polled until the request
        // is seen on the main side.
        std::thread([app] { app.exit(42); }).detach();
        ASSERT_TRUE(wait_for([&] { return platform::exit_requested(app); }));
    });
    EXPECT_EQ(code, 42);
}

// When exit is asked for during plugin initialisation, run returns that code as a success. Setup
// never runs.
TEST(Builder, ExitDuringPluginInitialisationSkipsSetupAndTheLoop) {
    bool setup_ran = false;
    auto result = Builder::with_defaults()
                      .plugin(std::make_unique<ExitsAtInit>())
                      .setup([&](App&) -> Result<void> {
                          setup_ran = true;
                          return {};
                      })
                      .run(apptest::make_context({}));
    ASSERT_TRUE(result.ok()) << result.error().message();
    EXPECT_EQ(*result, 5);
    EXPECT_FALSE(setup_ran);
    // Nothing of that app is left to run in the next loop.
    apptest::pause_for(0.2);
    EXPECT_FALSE(setup_ran);
}

// Each case fails before any plugin is initialised. A duplicate plugin name is reported even with
// a valid scheme. "ipc" is reserved for command calls, "https" is refused, and the empty string
// fails the character rule like any other bad name.
TEST(Builder, RefusesWhatCannotBeBuilt) {
    std::vector<std::string> log;
    struct Case {
        std::string scheme;
        bool twice;
        std::string error;
    };
    for (const auto& c :
         {Case{"tesmor", true, "plugin `dup` is registered twice"},
          Case{"ipc", false, "the content scheme may not be `ipc`: it carries the command calls"},
          Case{"https", false, "the content scheme may not be `https`"},
          Case{"Bad Scheme", false, "invalid content scheme `Bad Scheme`: use lower-case letters, digits, +, - or ."},
          Case{"", false, "invalid content scheme ``: use lower-case letters, digits, +, - or ."}}) {
        auto builder = Builder::with_defaults().plugin(std::make_unique<Recording>("dup", log));
        // plugin() works on an rvalue builder, so the builder is moved and the result assigned
        // back.
        if (c.twice) builder = std::move(builder).plugin(std::make_unique<Recording>("dup", log));
        auto context = apptest::make_context({});
        context.config.content_scheme = c.scheme;
        auto result = std::move(builder).run(std::move(context));
        ASSERT_FALSE(result.ok()) << c.scheme;
        EXPECT_EQ(result.error().message(), c.error);
    }
    EXPECT_TRUE(log.empty()) << "no plugin is initialised when the app cannot be built";
}

// Two types are each managed twice. Only Counter, the first duplicate added, is named in the
// error, and nothing runs.
TEST(Builder, SecondValueOfOneTypeIsTheErrorOfRun) {
    std::vector<std::string> log;
    bool set_up = false;
    auto builder = Builder::with_defaults()
                       .plugin(std::make_unique<Recording>("only", log))
                       .manage(std::make_shared<Counter>(Counter{1}))
                       .manage(std::make_shared<Counter>(Counter{2}))
                       .manage(std::make_shared<Name>(Name{"a"}))
                       .manage(std::make_shared<Name>(Name{"b"}))
                       .setup([&](App&) -> Result<void> {
                           set_up = true;
                           return {};
                       });
    auto result = std::move(builder).run(apptest::make_context({}));
    ASSERT_FALSE(result.ok());
    // typeid names are implementation-defined, so the expected text is built the same way the
    // error is.
    EXPECT_EQ(result.error().message(), std::string("state of type ") + typeid(Counter).name() + " is already managed")
        << "the first duplicate is the one reported";
    EXPECT_TRUE(log.empty()) << "no plugin is initialised when the app cannot be built";
    EXPECT_FALSE(set_up);
}

// Asking for a type that was never managed ends the process rather than returning. The
// "threadsafe" style runs the death test in a fresh process, which is needed in a test binary with
// threads and GTK.
TEST(BuilderDeathTest, StateThatIsNotManagedStopsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            auto r = apptest::run_app(Builder::with_defaults().manage(std::make_shared<Counter>()),
                                      apptest::make_context({}), [](App& app) {
                                          app.state<Counter>().value = 1;
                                          app.state<Name>().text = "never";
                                          app.exit(0);
                                      });
            std::exit(r == 0 ? 0 : 3);
        },
        std::string("state of type ") + typeid(Name).name() + " is not managed");
}

// A failing setup ends the process with status 101 and prints its error after "Failed to setup
// app:".
TEST(BuilderDeathTest, FailingSetupStopsWithStatus101) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto r = Builder::with_defaults()
                         .setup([](App&) -> Result<void> { return platform::make_error("no window today"); })
                         .run(apptest::make_context({}));
            std::exit(r.ok() ? 0 : 3);
        },
        ::testing::ExitedWithCode(101), "Failed to setup app: no window today");
}

// DISPLAY points at a display that is not expected to exist, and Wayland is removed. run must then
// return an error value, which the child prints before exiting with 3.
TEST(BuilderDeathTest, NoDisplayIsAnErrorValue) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            g_setenv("DISPLAY", ":12345", TRUE);
            g_unsetenv("WAYLAND_DISPLAY");
            auto r = Builder::with_defaults().run(apptest::make_context({}));
            std::fprintf(stderr, "%s\n", r.ok() ? "ran" : r.error().message().c_str());
            std::exit(r.ok() ? 0 : 3);
        },
        ::testing::ExitedWithCode(3), "cannot initialise GTK: no display available");
}

}  // namespace
