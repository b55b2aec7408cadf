// Finding the kind of package the running program was installed from.
#include "platform/updater/package_kind.hpp"

#include <string_view>

#include <glib.h>

#include "build_config.hpp"
#include "platform/base/appimage.hpp"
#include "platform/base/gobject.hpp"
#include "platform/base/regular_file.hpp"
#include "platform/updater/limits.hpp"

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
    const auto text = read_regular_file(path.get(), kMaxPackageKindFileBytes);
    if (!text) return std::nullopt;
    std::string_view word(*text);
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
