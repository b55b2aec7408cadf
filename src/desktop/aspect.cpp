// The 16:10 rule: fitting a size into a work area and the step one resize event leads to.
#include "src/desktop/aspect.hpp"

#include <algorithm>
#include <cmath>

namespace tesmor {

namespace {
constexpr double kAspect = 1.6;
}  // namespace

std::uint32_t aspect_target_height(std::uint32_t width) {
    const double target = std::round(static_cast<double>(width) / kAspect);
    return target <= 0 ? 0 : target >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(target);
}

WindowSize fit_window_size(WindowSize wanted, WindowSize room) {
    if (!std::isfinite(room.w) || !std::isfinite(room.h)) return wanted;
    const double room_h = std::floor(room.h);
    // The widest width whose 16:10 height fits too: the resize handler makes the height so.
    const double widest = std::min(std::floor(room.w), std::floor(room_h * kAspect));
    if (wanted.w <= widest && wanted.h <= room_h) return wanted;
    const double w = std::max(std::min(std::floor(wanted.w), widest), kMinWindowSize.w);
    if (!(w <= 4294967295.0)) return kMinWindowSize;  // a wanted width that is no number
    return {w, double(aspect_target_height(std::uint32_t(w)))};
}

WindowSize fit_window_size(WindowSize wanted, const platform::Result<platform::LogicalSize>& room,
                           const platform::FrameExtents& frame) {
    if (!room.ok()) return wanted;
    return fit_window_size(wanted,
                           WindowSize{room->width - frame.left - frame.right, room->height - frame.top - frame.bottom});
}

AspectStep aspect_step(bool fullscreen, bool maximized, std::optional<platform::PhysicalSize> size, double scale) {
    AspectStep step;
    if (fullscreen || maximized || !size) return step;
    const std::uint32_t target = aspect_target_height(size->width);
    const auto diff = target > size->height ? target - size->height : size->height - target;
    if (target != 0 && diff > 1) {
        step.action = AspectStep::Action::Correct;
        step.correct_to = {size->width, target};
        return step;
    }
    if (!(scale > 0)) return step;
    step.action = AspectStep::Action::Save;
    step.save = {size->width / scale, target / scale};
    return step;
}

}  // namespace tesmor
