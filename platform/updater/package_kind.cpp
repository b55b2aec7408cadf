// Finding the kind of package the running program was installed from.
#include "platform/updater/package_kind.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

#include <glib.h>

#include "build_config.hpp"
#include "platform/base/appimage.hpp"
#include "platform/base/gobject.hpp"

namespace platform::updater {

namespace {

using detail::GCharPtr;

// The package kind written by the package beside the program: one name, a line feed allowed after
// it. Anything else is no package-kind file.
std::optional<PackageKind> kind_from_file(const std::string& exe) {
    const std::string_view relative = build_config::package_kind_file;
    if (relative.empty() || exe.empty()) return std::nullopt;
    GCharPtr dir(g_path_get_dirname(exe.c_str()));
    GCharPtr path(g_build_filename(dir.get(), std::string(relative).c_str(), nullptr));
    // A few bytes of a regular file are all a kind can take.
    const int fd = ::open(path.get(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    char buf[64];
    ssize_t length = -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) length = ::read(fd, buf, sizeof buf);
    ::close(fd);
    if (length < 0 || static_cast<std::size_t>(length) == sizeof buf) return std::nullopt;
    std::string_view word(buf, static_cast<std::size_t>(length));
    while (!word.empty() && (word.back() == '\n' || word.back() == ' ')) word.remove_suffix(1);
    return parse_package_kind(word);
}

// CMake admits only these for the kind compiled in.
static_assert(build_config::package_kind.empty() || parse_package_kind(build_config::package_kind),
              "the compiled-in package kind names no package kind");

}  // namespace

std::optional<PackageKind> package_kind_of(const std::string& exe) {
    if (runs_from_appimage(exe)) return PackageKind::AppImage;
    if (auto kind = kind_from_file(exe)) return kind;
    return parse_package_kind(build_config::package_kind);
}

std::optional<PackageKind> running_package_kind() { return package_kind_of(running_executable().value_or("")); }

}  // namespace platform::updater
