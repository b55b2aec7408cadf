#pragma once
// The shell's two small JSON files live in the application configuration directory. They are
// read leniently (anything unreadable is the default) and written whole.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tesmor {

// XDG_CONFIG_HOME when it holds an absolute path, else ".config" in the home directory, joined
// with the application identifier; none when no home directory can be found.
std::optional<std::filesystem::path> app_config_dir(std::string_view identifier);

// The whole file as valid UTF-8 text, or nothing.
std::optional<std::string> read_text_file(const std::filesystem::path& path);

// Creates the directory as needed and replaces the file by renaming a completed temporary file
// over it, so a crash or a full disk never leaves a truncated file. Failures are ignored.
void write_file_whole(const std::filesystem::path& path, std::string_view text);

}  // namespace tesmor
