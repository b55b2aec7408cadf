#pragma once
// The remembered window size: where window-size.json lives, reading it and saving it.

#include <filesystem>
#include <optional>

#include "platform/app/fwd.hpp"
#include "src/settings/window_size_file.hpp"

namespace tesmor {

std::optional<std::filesystem::path> window_size_path(const platform::App& app);
std::optional<WindowSize> read_window_size(const platform::App& app);
void save_window_size(const platform::App& app, double w, double h);

}  // namespace tesmor
