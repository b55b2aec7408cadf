#pragma once
// The kind of package ("appimage", "deb", "rpm") the running program was installed from.

#include <optional>
#include <string>

namespace platform::updater {

// The kind of package the running program was installed from, found for its real executable:
// "appimage" when that lies inside $APPDIR and $APPIMAGE names an existing absolute file; else
// the word in the package-kind file that the package installs beside the program (its path,
// relative to the executable's folder, is fixed at build time); else the kind compiled in;
// else none.
std::optional<std::string> running_package_kind();
// The same for the program whose real (resolved) executable path is `exe`.
std::optional<std::string> package_kind_of(const std::string& exe);

}  // namespace platform::updater
