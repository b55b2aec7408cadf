#pragma once
// Whether the running program is an AppImage: the relaunch and the installer both need to know.

#include <optional>
#include <string>

namespace platform {

// The real (resolved) path of the running program's executable, or none.
std::optional<std::string> running_executable();
// Whether the program whose real executable path is `exe` lies inside $APPDIR while $APPIMAGE
// names an existing absolute file.
bool runs_from_appimage(const std::string& exe);
// $APPIMAGE when the running program is that AppImage (by the rule above), else none.
std::optional<std::string> running_appimage();

}  // namespace platform
