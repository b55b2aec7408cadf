// aspect.cpp: the 16:10 rule of the windowed main window, in physical pixels.
#include <gtest/gtest.h>

#include <limits>

#include "src/desktop/aspect.hpp"

namespace tesmor {
namespace {

using Action = AspectStep::Action;

// The target height is width × 10 / 16 rounded to nearest, with halves up. So 1500 gives 937.5 →
// 938, 4 gives 2.5 → 3, and 1 gives 0.625 → 1. It is computed without overflow even at UINT32_MAX.
TEST(Aspect, TargetHeight) {
    const struct {
        std::uint32_t w, target;
    } cases[] = {{1600, 1000}, {1601, 1001}, {1280, 800}, {1, 1},
                 {0, 0},       {4, 3},       {1500, 938}, {4294967295u, 2684354559u}};
    for (const auto& c : cases) EXPECT_EQ(aspect_target_height(c.w), c.target) << c.w;
}

// A window that is fullscreen, maximized, of unknown size or at a non-positive scale gives
// Nothing. A height more than one pixel from the target gives Correct. Otherwise the result is
// Save, with the target size divided by the scale, so 2560x1600 at scale 2 saves 1280x800.
TEST(Aspect, Steps) {
    const struct {
        bool fullscreen, maximized;
        std::optional<platform::PhysicalSize> size;
        double scale;
        Action action;
        platform::PhysicalSize correct;
        WindowSize save;
    } cases[] = {
        // 3 pixels off: corrected, nothing saved; the resize that follows saves.
        {false, false, platform::PhysicalSize{1600, 1003}, 1, Action::Correct, {1600, 1000}, {}},
        {false, false, platform::PhysicalSize{1600, 1000}, 1, Action::Save, {}, {1600, 1000}},
        // 1 pixel off is within tolerance; the target (not the height) is saved.
        {false, false, platform::PhysicalSize{1601, 1000}, 1, Action::Save, {}, {1601, 1001}},
        {false, false, platform::PhysicalSize{1600, 1002}, 1, Action::Correct, {1600, 1000}, {}},
        {false, false, platform::PhysicalSize{2560, 1600}, 2, Action::Save, {}, {1280, 800}},
        {false, false, platform::PhysicalSize{1600, 1000}, 1.25, Action::Save, {}, {1280, 800}},
        {true, false, platform::PhysicalSize{1920, 1080}, 1, Action::Nothing, {}, {}},
        {false, true, platform::PhysicalSize{1920, 1080}, 1, Action::Nothing, {}, {}},
        {false, false, std::nullopt, 1, Action::Nothing, {}, {}},
        {false, false, platform::PhysicalSize{1600, 1000}, 0, Action::Nothing, {}, {}},
        {false, false, platform::PhysicalSize{1600, 1000}, -1, Action::Nothing, {}, {}},
        // A zero target is never a correction.
        {false, false, platform::PhysicalSize{0, 50}, 1, Action::Save, {}, {0, 0}},
    };
    for (const auto& c : cases) {
        const auto step = aspect_step(c.fullscreen, c.maximized, c.size, c.scale);
        SCOPED_TRACE(testing::Message() << (c.size ? c.size->width : 0) << "x" << (c.size ? c.size->height : 0) << " @"
                                        << c.scale);
        EXPECT_EQ(step.action, c.action);
        // correct_to and save are compared only for the action that fills them.
        if (c.action == Action::Correct) {
            EXPECT_EQ(step.correct_to.width, c.correct.width);
            EXPECT_EQ(step.correct_to.height, c.correct.height);
        }
        if (c.action == Action::Save) {
            // Saved sizes are physical pixels divided by the scale, so they are compared within a
            // few units in the last place.
            EXPECT_DOUBLE_EQ(step.save.w, c.save.w);
            EXPECT_DOUBLE_EQ(step.save.h, c.save.h);
        }
    }
}

TEST(Aspect, SavedFractionsRoundInTheFile) {
    // The target for width 1601 is 1000.625 → 1001, so this is a Save of 1601 / 1.5 ≈ 1067.33 by
    // 1001 / 1.5 ≈ 667.33.
    const auto step = aspect_step(false, false, platform::PhysicalSize{1601, 1001}, 1.5);
    ASSERT_EQ(step.action, Action::Save);
    EXPECT_EQ(window_size_text(step.save.w, step.save.h), R"({"w":1067,"h":667})");
}

// In a 1920x1080 area the largest fit on the ratio is 1080 × 1.6 = 1728 wide. A work area counts
// only whole pixels, so 1919.7x1079.9 allows 1079 × 1.6 = 1726.4 → 1726. A wanted width that is
// too large is cut to a whole number. Sizes never go below 1024x640. A work area that is not a
// number leaves the size as it is.
TEST(Aspect, SizesAreFittedToTheWorkArea) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        WindowSize wanted, room, fitted;
    } cases[] = {
        {"fits", {1280, 800}, {1920, 1080}, {1280, 800}},
        {"fits with fractions, kept unrounded", {1500.25, 900.5}, {1920, 1080}, {1500.25, 900.5}},
        {"off the ratio, fits once corrected", {1500, 700}, {1920, 1080}, {1500, 700}},
        {"the largest that fits", {1728, 1080}, {1920, 1080}, {1728, 1080}},
        {"exactly the widest that fits, off the ratio: kept", {1728, 1000}, {1920, 1080}, {1728, 1000}},
        {"exactly as tall as the work area: kept", {1600, 1080}, {1920, 1080}, {1600, 1080}},
        {"too wide", {3000, 1000}, {1920, 1080}, {1728, 1080}},
        {"too wide once corrected to the ratio", {1900, 700}, {1920, 1080}, {1728, 1080}},
        {"too tall: the width stays", {1600, 1200}, {1920, 1080}, {1600, 1000}},
        {"both", {100000, 62500}, {1920, 1080}, {1728, 1080}},
        {"far beyond any screen", {1e300, 1e300}, {1920, 1080}, {1728, 1080}},
        {"a wanted fraction that does not fit is cut", {1700.7, 1100.2}, {1920, 1080}, {1700, 1063}},
        {"a wide work area bounds the height", {3840, 2400}, {3440, 1400}, {2240, 1400}},
        {"a tall work area bounds the width", {1600, 1000}, {1080, 1900}, {1080, 675}},
        {"an odd work area", {1280, 800}, {1366, 741}, {1185, 741}},
        {"a fractional work area counts whole pixels", {2000, 1250}, {1919.7, 1079.9}, {1726, 1079}},
        {"a work area below the minimum", {1280, 800}, {800, 600}, {1024, 640}},
        {"the minimum in a work area below it", {1024, 640}, {960, 540}, {1024, 640}},
        {"no work area", {1280, 800}, {0, 0}, {1024, 640}},
        {"a work area that is no number", {100000, 62500}, {nan, 1080}, {100000, 62500}},
        {"a wanted size that is no number", {nan, 800}, {1920, 1080}, {1024, 640}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const WindowSize got = fit_window_size(c.wanted, c.room);
        EXPECT_EQ(got.w, c.fitted.w);
        EXPECT_EQ(got.h, c.fitted.h);
        // Whatever was cut down is on the ratio, as the resize handler keeps it.
        if (got.w != c.wanted.w) {
            EXPECT_EQ(got.h, aspect_target_height(std::uint32_t(got.w)));
        }
    }
    // A work area that could not be queried leaves the size as it is.
    const WindowSize kept =
        fit_window_size({100000, 62500}, platform::Result<platform::LogicalSize>(platform::make_error("closed")));
    // An error result leaves even a size far beyond any screen unchanged.
    EXPECT_EQ(kept.w, 100000);
    EXPECT_EQ(kept.h, 62500);
    const WindowSize fitted =
        fit_window_size({100000, 62500}, platform::Result<platform::LogicalSize>(platform::LogicalSize{1920, 1080}));
    EXPECT_EQ(fitted.w, 1728);
    EXPECT_EQ(fitted.h, 1080);
    // The frame the window manager adds fits the work area too.
    const WindowSize framed = fit_window_size({100000, 62500}, platform::Result(platform::LogicalSize{1920, 1080}),
                                              platform::FrameExtents{1, 1, 25, 5});
    // Taking the frame off the work area leaves 1080 − 25 − 5 = 1050 pixels of height, and 1050 ×
    // 1.6 = 1680 fits within the remaining width.
    EXPECT_EQ(framed.w, 1680);
    EXPECT_EQ(framed.h, 1050);
    const WindowSize fits_framed = fit_window_size({1280, 800}, platform::Result(platform::LogicalSize{1920, 1080}),
                                                   platform::FrameExtents{1, 1, 25, 5});
    // A size that fits with its frame around it is kept exactly.
    EXPECT_EQ(fits_framed.w, 1280);
    EXPECT_EQ(fits_framed.h, 800);
}

}  // namespace
}  // namespace tesmor
