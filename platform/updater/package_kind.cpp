// Finding the kind of package the running program was installed from.
#include "platform/updater/package_kind.hpp"

#include <algorithm>
#include <string_view>

#include <glib.h>

#include "build_config.hpp"
#include "platform/base/appimage.hpp"
#include "platform/base/gobject.hpp"

namespace platform::updater {

namespace {

using detail::GCharPtr;

// The package kind written by the package beside the program: one lower-case word.
std::optional<std::string> kind_from_file(const std::string& exe) {
    const std::string_view relative = build_config::package_kind_file;
    if (relative.empty() || exe.empty()) return std::nullopt;
    GCharPtr dir(g_path_get_dirname(exe.c_str()));
    GCharPtr path(g_build_filename(dir.get(), std::string(relative).c_str(), nullptr));
    GCharPtr contents;
    gsize length = 0;
    if (!g_file_get_contents(path.get(), contents.out(), &length, nullptr)) return std::nullopt;
    std::string word(contents.get(), length);
    while (!word.empty() && (word.back() == '\n' || word.back() == ' ')) word.pop_back();
    if (word.empty() || word.size() > 16 ||
        !std::all_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
        return std::nullopt;
    return word;
}

}  // namespace

std::optional<std::string> package_kind_of(const std::string& exe) {
    if (runs_from_appimage(exe)) return std::string("appimage");
    if (auto kind = kind_from_file(exe)) return kind;
    if (const std::string_view fixed = build_config::package_kind; !fixed.empty()) return std::string(fixed);
    return std::nullopt;
}

std::optional<std::string> running_package_kind() { return package_kind_of(running_executable().value_or("")); }

}  // namespace platform::updater
