// The user's base directories (configuration, data, cache) by the base-directory rules.
#include "platform/base/user_dirs.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace platform {
namespace {

// Only a value that starts with '/' counts: null (an unset variable), an empty value and a
// relative path are all rejected.
bool absolute(const char* value) { return value != nullptr && value[0] == '/'; }

}  // namespace

std::optional<std::filesystem::path> home_directory() {
    if (const char* home = std::getenv("HOME"); absolute(home)) return std::filesystem::path(home);
    // A fixed 16 KiB buffer for the entry's strings; an entry that needs more makes getpwuid_r
    // fail with ERANGE, and the result is then none.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // Success with a null `found` means the user id has no entry.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && absolute(found->pw_dir))
        return std::filesystem::path(found->pw_dir);
    return std::nullopt;
}

std::optional<std::filesystem::path> user_base_directory(const char* variable, std::string_view under_home) {
    if (const char* value = std::getenv(variable); absolute(value)) return std::filesystem::path(value);
    auto home = home_directory();
    if (!home) return std::nullopt;
    // For example, a home of /home/u and ".config" give /home/u/.config.
    return *home / under_home;
}

}  // namespace platform
