#pragma once
// The user's base directories (configuration, data, cache) by the base-directory rules.

#include <filesystem>
#include <optional>
#include <string_view>

namespace platform {

// HOME when it holds an absolute path, else the user's entry in the password database; none
// when neither gives one. Paths are bytes: a value that is no valid text is taken as it is.
std::optional<std::filesystem::path> home_directory();

// The directory the environment variable `variable` names when it holds an absolute path (a
// relative one is invalid and ignored), else `under_home` in the home directory; none without
// a home directory.
std::optional<std::filesystem::path> user_base_directory(const char* variable, std::string_view under_home);

}  // namespace platform
