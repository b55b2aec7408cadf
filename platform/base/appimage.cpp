// Finding whether the running program runs from inside a mounted AppImage.
#include "platform/base/appimage.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <memory>

namespace platform {

namespace {

std::optional<std::string> real_path(const char* path) {
    // realpath hands over memory from malloc.
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path, nullptr), &std::free);
    if (!resolved) return std::nullopt;
    return std::string(resolved.get());
}

}  // namespace

std::optional<std::string> running_executable() { return real_path("/proc/self/exe"); }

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

std::optional<std::string> running_appimage() {
    const auto exe = running_executable();
    if (!exe || !runs_from_appimage(*exe)) return std::nullopt;
    return std::string(std::getenv("APPIMAGE"));
}

}  // namespace platform
