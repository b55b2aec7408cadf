// The 16:10 rule of the windowed main window, in physical pixels.
#include <gtest/gtest.h>

#include "src/desktop/window_size.hpp"

namespace tesmor {
namespace {

using Action = AspectStep::Action;

TEST(Aspect, TargetHeight) {
    const struct {
        std::uint32_t w, target;
    } cases[] = {{1600, 1000}, {1601, 1001}, {1280, 800}, {1, 1}, {0, 0}, {4, 3}, {1500, 938}, {4294967295u, 2684354559u}};
    for (const auto& c : cases) EXPECT_EQ(aspect_target_height(c.w), c.target) << c.w;
}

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
        SCOPED_TRACE(testing::Message() << (c.size ? c.size->width : 0) << "x" << (c.size ? c.size->height : 0)
                                        << " @" << c.scale);
        EXPECT_EQ(step.action, c.action);
        if (c.action == Action::Correct) {
            EXPECT_EQ(step.correct_to.width, c.correct.width);
            EXPECT_EQ(step.correct_to.height, c.correct.height);
        }
        if (c.action == Action::Save) {
            EXPECT_DOUBLE_EQ(step.save.w, c.save.w);
            EXPECT_DOUBLE_EQ(step.save.h, c.save.h);
        }
    }
}

TEST(Aspect, SavedFractionsRoundInTheFile) {
    const auto step = aspect_step(false, false, platform::PhysicalSize{1601, 1001}, 1.5);
    ASSERT_EQ(step.action, Action::Save);
    EXPECT_EQ(window_size_text(step.save.w, step.save.h), R"({"w":1067,"h":667})");
}

}  // namespace
}  // namespace tesmor
