// Finding the kind of package the running program was installed from.
#include "platform/updater/package_kind.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include <glib.h>

#include "build_config.hpp"
#include "platform/base/gobject.hpp"

namespace platform::updater {

namespace {

using detail::GCharPtr;

// realpath hands over memory from malloc.
void free_malloced(char* p) { std::free(p); }

std::optional<std::string> real_path(const char* path) {
    detail::Owned<char, free_malloced> resolved(::realpath(path, nullptr));
    if (!resolved) return std::nullopt;
    return std::string(resolved.get());
}

// The AppImage runtime sets APPIMAGE to the image and APPDIR to where it is mounted; a program
// started from inside one inherits both, so only an executable inside that mount counts.
bool runs_from_appimage(const std::string& exe) {
    const char* appimage = std::getenv("APPIMAGE");
    const char* appdir = std::getenv("APPDIR");
    if (!appimage || appimage[0] != '/' || !appdir || appdir[0] == '\0') return false;
    struct stat st {};
    if (::stat(appimage, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const auto mount = real_path(appdir);
    if (!mount || *mount == "/") return false;
    return exe.size() > mount->size() + 1 && exe.compare(0, mount->size(), *mount) == 0 && exe[mount->size()] == '/';
}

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

std::optional<std::string> running_appimage() {
    const auto exe = real_path("/proc/self/exe");
    if (!exe || !runs_from_appimage(*exe)) return std::nullopt;
    return std::string(std::getenv("APPIMAGE"));
}

std::optional<std::string> running_package_kind() { return package_kind_of(real_path("/proc/self/exe").value_or("")); }

}  // namespace platform::updater
