#include "window_size.hpp"

#include <cmath>
#include <cstdio>

#include "config_files.hpp"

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
    return path ? parse_window_size(read_text_file(*path)) : std::nullopt;
}

void save_window_size(const platform::App& app, double w, double h) {
    if (const auto path = window_size_path(app)) write_file_whole(*path, window_size_text(w, h));
}

std::uint32_t aspect_target_height(std::uint32_t width) {
    const double target = std::round(static_cast<double>(width) / kAspect);
    return target <= 0 ? 0 : target >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(target);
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

void on_main_window_event(const platform::App& app, const platform::Window& window, const platform::WindowEvent& event) {
    if (event.kind != platform::WindowEvent::Kind::Resized) return;
    const auto fullscreen = window.is_fullscreen();
    if (fullscreen.ok() && *fullscreen) return;
    const auto maximized = window.is_maximized();
    if (maximized.ok() && *maximized) return;
    const auto size = window.inner_size();
    if (!size.ok()) return;
    const auto scale = window.scale_factor();
    const auto step = aspect_step(false, false, *size, scale.ok() ? *scale : 1.0);
    switch (step.action) {
        case AspectStep::Action::Correct:
            (void)window.set_size_physical(step.correct_to.width, step.correct_to.height);
            break;
        case AspectStep::Action::Save:
            save_window_size(app, step.save.w, step.save.h);
            break;
        case AspectStep::Action::Nothing:
            break;
    }
}

}  // namespace tesmor
