#pragma once
// The shell's two small JSON files live in the application configuration directory. They are
// read leniently (anything unreadable is the default) and written whole.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "src/desktop/limits.hpp"

namespace tesmor {

// XDG_CONFIG_HOME when it holds an absolute path, else ".config" in the home directory, joined
// with the application identifier; none when no home directory can be found. The variables'
// bytes are taken as they are, also when they are no valid text.
std::optional<std::filesystem::path> app_config_dir(std::string_view identifier);

// The whole file as valid UTF-8 text, or nothing. Only a regular file (a link to one counts) of
// at most kMaxConfigFileBytes is read, and opening never waits: a FIFO or a device in its place
// is unreadable.
std::optional<std::string> read_text_file(const std::filesystem::path& path);

// Creates the directory as needed and replaces the file by renaming a completed temporary file
// over it, so a crash or a full disk never leaves a truncated file; the file keeps its
// permissions. A symbolic link to a regular file (or to none yet) stays a link: its target is
// replaced. A file the program may not write is left as it is; one it may write in a folder
// where it may not create a file is written in place. Failures are ignored.
void write_file_whole(const std::filesystem::path& path, std::string_view text);

// write_file_whole on the writer thread, so the caller never waits for the disk. The writes are
// done one at a time; a text queued for a path replaces one still waiting for the same path.
void write_file_later(const std::filesystem::path& path, std::string text);

// What the file will hold: the text last queued for it and not yet on disk, else its content as
// read_text_file reads it.
std::optional<std::string> read_text_file_or_queued(const std::filesystem::path& path);

// Blocks until every queued write is on disk. The program's end waits the same way.
void wait_for_queued_writes();

}  // namespace tesmor
