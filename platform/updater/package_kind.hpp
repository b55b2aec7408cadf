#pragma once
// PackageKind: the kinds of package a program is installed from, their names, and finding the
// running program's kind.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace platform::updater {

// App, Msi and Nsis are installed nowhere on this platform; they stay because manifests name every
// kind of every platform, and one installed so is told it cannot be replaced.
enum class PackageKind { AppImage, Deb, Rpm, App, Msi, Nsis };

// Each kind with its name, as manifests key it ("linux-x86_64-deb") and packages write it.
inline constexpr std::array<std::pair<PackageKind, std::string_view>, 6> kPackageKindNames{{
    {PackageKind::AppImage, "appimage"},
    {PackageKind::Deb, "deb"},
    {PackageKind::Rpm, "rpm"},
    {PackageKind::App, "app"},
    {PackageKind::Msi, "msi"},
    {PackageKind::Nsis, "nsis"},
}};

constexpr std::string_view package_kind_name(PackageKind kind) {
    for (const auto& [k, name] : kPackageKindNames)
        if (k == kind) return name;
    return {};
}

// The kind a name stands for, exactly as written; none for any other text.
constexpr std::optional<PackageKind> parse_package_kind(std::string_view name) {
    for (const auto& [k, n] : kPackageKindNames)
        if (n == name) return k;
    return std::nullopt;
}

// The kind of package the running program was installed from, found for its real executable:
// AppImage when that lies inside $APPDIR and $APPIMAGE names an existing absolute file; else
// the kind named in the package-kind file that the package installs beside the program (its
// path, relative to the executable's folder, is fixed at build time); else the kind compiled in;
// else none.
std::optional<PackageKind> running_package_kind();
// The same for the program whose real (resolved) executable path is `exe`.
std::optional<PackageKind> package_kind_of(const std::string& exe);

}  // namespace platform::updater
