#include "window_size.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "config_files.hpp"
#include "platform/app/app.hpp"
#include "platform/app/context.hpp"

namespace tesmor {

namespace {
constexpr double kMinWidth = 1024;
constexpr double kMinHeight = 640;
constexpr double kAspect = 1.6;
}  // namespace

std::optional<WindowSize> parse_window_size(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const auto value = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (!value.is_object()) return std::nullopt;
    const auto w = value.find("w");
    if (w == value.end() || !w->is_number()) return std::nullopt;
    const auto h = value.find("h");
    if (h == value.end() || !h->is_number()) return std::nullopt;
    const WindowSize size{w->get<double>(), h->get<double>()};
    if (!std::isfinite(size.w) || !std::isfinite(size.h) || size.w < kMinWidth || size.h < kMinHeight) {
        return std::nullopt;
    }
    return size;
}

std::string window_size_text(double w, double h) {
    char buffer[700];
    std::snprintf(buffer, sizeof buffer, "{\"w\":%.0f,\"h\":%.0f}", std::round(w), std::round(h));
    return buffer;
}

std::optional<std::filesystem::path> window_size_path(const platform::App& app) {
    auto dir = app_config_dir(app.context().config.identifier);
    if (!dir) return std::nullopt;
    return *dir / "window-size.json";
}

std::optional<WindowSize> read_window_size(const platform::App& app) {
    const auto path = window_size_path(app);
    return path ? parse_window_size(read_text_file_or_queued(*path)) : std::nullopt;
}

void save_window_size(const platform::App& app, double w, double h) {
    // Written on the writer thread: a drag saves once per frame and must not wait for the disk.
    if (const auto path = window_size_path(app)) write_file_later(*path, window_size_text(w, h));
}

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
    const double w = std::max(std::min(std::floor(wanted.w), widest), kMinWidth);
    if (!(w <= 4294967295.0)) return {kMinWidth, kMinHeight};  // a wanted width that is no number
    return {w, double(aspect_target_height(std::uint32_t(w)))};
}

WindowSize fit_window_size(WindowSize wanted, const platform::Result<platform::LogicalSize>& room) {
    return room.ok() ? fit_window_size(wanted, WindowSize{room->width, room->height}) : wanted;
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
