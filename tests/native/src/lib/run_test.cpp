// The program's start: what the application is when run_application builds it.
#include <gtest/gtest.h>

#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/app/app.hpp"
#include "platform/app/plugin.hpp"
#include "src/lib/run.hpp"

namespace {

// Reports, while the application is built, the name desktop and accessibility tools read, and
// ends the child at once: before any window opens, and past the leak check of a sanitizer build,
// which has nothing to do with the name.
class ReportsApplicationName final : public platform::Plugin {
public:
    std::string name() const override { return "reports-application-name"; }
    void initialize(platform::App&) override {
        const char* name = g_get_application_name();
        std::fprintf(stderr, "application name: [%s]\n", name ? name : "");
        std::fflush(stderr);
        std::_Exit(0);
    }
};

TEST(RunDeathTest, TheApplicationIsNamedByTheProductName) {
    ASSERT_NE(g_getenv("DISPLAY"), nullptr) << "run under tests/support/with-display";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Multi-instance mode: no hand-over to whatever instance runs beside the test.
    g_setenv("TESMOR_MULTI", "1", TRUE);
    EXPECT_EXIT(tesmor::run_application(tesmor::desktop_builder().plugin(std::make_unique<ReportsApplicationName>())),
                ::testing::ExitedWithCode(0), "application name: \\[Tesmor\\]");
}

}  // namespace
