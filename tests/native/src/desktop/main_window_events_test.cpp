// main_window_events.cpp: the main window's event handler itself, on windows whose state and queries
// the test sets: fullscreen, maximized, failing queries, and the saves and corrections that follow.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/app/app.hpp"
#include "platform/app/context.hpp"
#include "platform/app/native.hpp"
#include "tests/native/support/scoped_env.hpp"
#include "src/desktop/config_files.hpp"
#include "src/desktop/fitted_size.hpp"
#include "src/desktop/main_window_events.hpp"
#include "src/desktop/window_size.hpp"
#include "tests/native/support/temp_dir.hpp"

namespace tesmor {
namespace {

namespace fs = std::filesystem;
using platform::PhysicalSize;
using platform::Result;
using Kind = platform::WindowEvent::Kind;

// Answers the handler's queries as told and records its size requests.
struct FakeWindow {
    // Each query returns the Result the window was built with, so a case can make any one of them
    // fail.
    FakeWindow(Result<bool> fullscreen, Result<bool> maximized, Result<PhysicalSize> size, Result<double> scale,
               bool refuse_requests = false)
        : fullscreen(fullscreen), maximized(maximized), size(size), scale(scale), refuse_requests(refuse_requests) {}

    Result<bool> fullscreen;
    Result<bool> maximized;
    Result<PhysicalSize> size;
    Result<double> scale;
    bool refuse_requests;
    // Mutable because set_size_physical is const; every request is recorded, even a refused one.
    mutable std::vector<PhysicalSize> requests;

    Result<bool> is_fullscreen() const { return fullscreen; }
    Result<bool> is_maximized() const { return maximized; }
    Result<PhysicalSize> inner_size() const { return size; }
    Result<double> scale_factor() const { return scale; }
    Result<void> set_size_physical(std::uint32_t w, std::uint32_t h) const {
        requests.push_back({w, h});
        if (refuse_requests) return platform::make_error("refused");
        return {};
    }
};

const platform::Error kFailed{"query failed"};

class MainWindowEvent : public ::testing::Test {
protected:
    // A handle to an application that is not running: the handler needs it for the file path.
    platform::App app_named(const std::string& identifier) {
        // An App with no running loop, whose identifier decides the directory the size file goes
        // into under the config home.
        platform::Context context;
        context.config.identifier = identifier;
        return platform::app_without_loop(std::move(context));
    }
    std::optional<std::string> saved(const std::string& identifier) {
        // Saves are queued, so queued writes are waited for before the file is looked at; a
        // missing file reads as nothing saved.
        wait_for_queued_writes();
        const auto file = dir_.fs_path() / identifier / "window-size.json";
        if (!fs::exists(file)) return std::nullopt;
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    test_support::TempDir dir_{"tesmor-handler"};
    // Declared after dir_, so dir_ is built first and its path is ready when XDG_CONFIG_HOME
    // points at it; saves then land under dir_/identifier.
    test_support::ScopedEnv config_home_{"XDG_CONFIG_HOME", dir_.path().c_str()};
};

// The target keeps the width and a 16:10 ratio. 1600x1003 is corrected to 1600x1000 and not saved.
// 1601x1000 aims at 1001 (1601*10/16 = 1000.6); that is within a pixel, so the target is saved.
// Fullscreen or maximized never save. A failed flag query counts as false and a failed scale as 1.
// A failed size or a zero scale does nothing. Scale 2 halves 2560x1600 to 1280x800.
TEST_F(MainWindowEvent, CorrectsOrSavesOnlyAWindowedResizeAndTakesFailedQueriesAsTheirDefault) {
    const struct Case {
        const char* name;
        FakeWindow window;
        Kind kind;
        std::vector<PhysicalSize> requests;
        std::optional<std::string> saved;
    } cases[] = {
        {"off the ratio: corrected, not saved",
         {false, false, PhysicalSize{1600, 1003}, 1.0},
         Kind::Resized,
         {{1600, 1000}},
         std::nullopt},
        {"on the ratio: saved",
         {false, false, PhysicalSize{1600, 1000}, 1.0},
         Kind::Resized,
         {},
         R"({"w":1600,"h":1000})"},
        {"fullscreen: nothing", {true, false, PhysicalSize{1920, 1080}, 1.0}, Kind::Resized, {}, std::nullopt},
        {"fullscreen on the ratio: not saved",
         {true, false, PhysicalSize{1600, 1000}, 1.0},
         Kind::Resized,
         {},
         std::nullopt},
        {"maximized: nothing", {false, true, PhysicalSize{1920, 1061}, 1.0}, Kind::Resized, {}, std::nullopt},
        {"maximized on the ratio: not saved",
         {false, true, PhysicalSize{1600, 1000}, 1.0},
         Kind::Resized,
         {},
         std::nullopt},
        {"fullscreen query fails: not fullscreen",
         {kFailed, false, PhysicalSize{1600, 1003}, 1.0},
         Kind::Resized,
         {{1600, 1000}},
         std::nullopt},
        {"maximized query fails: not maximized",
         {false, kFailed, PhysicalSize{1600, 1000}, 1.0},
         Kind::Resized,
         {},
         R"({"w":1600,"h":1000})"},
        {"size query fails: nothing", {false, false, kFailed, 1.0}, Kind::Resized, {}, std::nullopt},
        {"scale query fails: taken as 1",
         {false, false, PhysicalSize{1600, 1000}, kFailed},
         Kind::Resized,
         {},
         R"({"w":1600,"h":1000})"},
        {"scale 2: logical pixels saved",
         {false, false, PhysicalSize{2560, 1600}, 2.0},
         Kind::Resized,
         {},
         R"({"w":1280,"h":800})"},
        {"scale 0: nothing", {false, false, PhysicalSize{1600, 1000}, 0.0}, Kind::Resized, {}, std::nullopt},
        {"within a pixel: the target is saved",
         {false, false, PhysicalSize{1601, 1000}, 1.0},
         Kind::Resized,
         {},
         R"({"w":1601,"h":1001})"},
        {"a refused correction: nothing else",
         {false, false, PhysicalSize{1600, 1050}, 1.0, true},
         Kind::Resized,
         {{1600, 1000}},
         std::nullopt},
        {"a move: nothing", {false, false, PhysicalSize{1600, 1003}, 1.0}, Kind::Moved, {}, std::nullopt},
        {"a scale change: nothing",
         {false, false, PhysicalSize{1600, 1003}, 1.0},
         Kind::ScaleFactorChanged,
         {},
         std::nullopt},
    };
    // Each case gets a fresh identifier and so a fresh directory, so no case sees an earlier
    // case's save.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = "org.example.handler" + std::to_string(++n);
        const platform::App app = app_named(id);
        platform::WindowEvent event{c.kind, PhysicalSize{1, 1}};  // the size the event carries is not used
        on_main_window_event(app, c.window, event);
        // Asserted so the loop below never indexes past the recorded requests.
        ASSERT_EQ(c.window.requests.size(), c.requests.size());
        for (std::size_t i = 0; i < c.requests.size(); ++i) {
            EXPECT_EQ(c.window.requests[i].width, c.requests[i].width);
            EXPECT_EQ(c.window.requests[i].height, c.requests[i].height);
        }
        EXPECT_EQ(saved(id), c.saved);
    }
}

// A size the program fitted to the screen is not the player's: the resize to it leaves the saved
// size in the file, and the player's next resize is saved again.
TEST_F(MainWindowEvent, AFittedSizeKeepsTheSavedSizeUntilThePlayerResizes) {
    const std::string id = "org.example.fitted";
    const platform::App app = app_named(id);
    const auto file = dir_.fs_path() / id / "window-size.json";
    // Seeds the file as if an earlier session had saved 1600x1000.
    write_file_whole(file, R"({"w":1600,"h":1000})");
    const platform::Result<platform::LogicalSize> small_screen(platform::LogicalSize{1024, 600});
    // 1600x1000 scaled to the 1024 width keeps 16:10 (1024*10/16 = 640), and the handler then
    // treats a resize to 1024x640 as fitted.
    const WindowSize fitted = fit_main_window({1600, 1000}, small_screen, {});
    ASSERT_EQ(fitted.w, 1024);
    ASSERT_EQ(fitted.h, 640);
    const platform::WindowEvent resized{Kind::Resized, PhysicalSize{1, 1}};
    // Run twice, to show the fitted size is still recognised after its first resize.
    for (int i = 0; i < 2; ++i) {
        on_main_window_event(app, FakeWindow{false, false, PhysicalSize{1024, 640}, 1.0}, resized);
        EXPECT_EQ(saved(id), R"({"w":1600,"h":1000})") << "resize " << i;
    }
    // 1100 wide aims at 687.5, rounded to 688, so this resize is on the ratio and is saved as the
    // player's size.
    on_main_window_event(app, FakeWindow{false, false, PhysicalSize{1100, 688}, 1.0}, resized);
    EXPECT_EQ(saved(id), R"({"w":1100,"h":688})");
    // Once the player has chosen, the fitted size is theirs too.
    on_main_window_event(app, FakeWindow{false, false, PhysicalSize{1024, 640}, 1.0}, resized);
    EXPECT_EQ(saved(id), R"({"w":1024,"h":640})");
    // A size that fits as it is was not fitted: its resize saves.
    const platform::Result<platform::LogicalSize> big_screen(platform::LogicalSize{1920, 1080});
    // This fit leaves 1100x688 as it is, so nothing is marked as fitted and the following resize
    // saves over 1024x640.
    EXPECT_EQ(fit_main_window({1100, 688}, big_screen, {}).w, 1100);
    on_main_window_event(app, FakeWindow{false, false, PhysicalSize{1100, 688}, 1.0}, resized);
    EXPECT_EQ(saved(id), R"({"w":1100,"h":688})");
}

}  // namespace
}  // namespace tesmor
