// Reading and writing the text of window-size.json.
#include "src/settings/window_size_file.hpp"

#include <cmath>
#include <cstdio>

#include "platform/base/json_document.hpp"

namespace tesmor {

std::optional<WindowSize> parse_window_size(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    // Too deep counts as no file, as anything else unreadable does.
    const auto value = platform::parse_json_document(*text);
    if (!value || !value->is_object()) return std::nullopt;
    const auto w = value->find("w");
    if (w == value->end() || !w->is_number()) return std::nullopt;
    const auto h = value->find("h");
    if (h == value->end() || !h->is_number()) return std::nullopt;
    const WindowSize size{w->get<double>(), h->get<double>()};
    // A size below the minimum is refused rather than raised, e.g. {"w":800,"h":700} gives nullopt
    // and the caller's fallback applies.
    if (!std::isfinite(size.w) || !std::isfinite(size.h) || size.w < kMinWindowSize.w || size.h < kMinWindowSize.h) {
        return std::nullopt;
    }
    return size;
}

std::string window_size_text(double w, double h) {
    // The largest finite double prints as 309 digits, so two rounded numbers, their signs and the
    // braces fit in 700 bytes.
    char buffer[700];
    // Rounding first leaves %.0f only whole numbers to print, e.g. 1280.5 is saved as 1281.
    std::snprintf(buffer, sizeof buffer, "{\"w\":%.0f,\"h\":%.0f}", std::round(w), std::round(h));
    return buffer;
}

}  // namespace tesmor
