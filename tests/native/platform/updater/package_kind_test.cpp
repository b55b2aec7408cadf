// Tests of finding the kind of package the running program was installed from.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "build_config.hpp"
#include "platform/updater/package_kind.hpp"
#include "tests/native/support/scoped_env.hpp"
#include "tests/native/support/updater_test_support.hpp"

using namespace platform::updater;
using namespace updater_test;
using test_support::ScopedEnv;

namespace {

// APPIMAGE and APPDIR are set for each case, and ScopedEnv restores them afterwards. The result is
// AppImage only when APPIMAGE is an absolute path to an existing file, APPDIR exists, directly or
// through a link, and the program lies inside it. Otherwise it is the kind compiled into the
// build.
TEST(RunningPackageKind, AppImageOnlyForAProgramInsideTheMountedImage) {
    TempDir dir;
    write_text(dir.file("App.AppImage"), "x");
    ASSERT_EQ(mkdir(dir.file("mnt").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("mnt-other").c_str(), 0755), 0);
    ASSERT_EQ(symlink(dir.file("mnt").c_str(), dir.file("mnt-link").c_str()), 0);
    const std::string inside = dir.file("mnt/usr/bin/tesmor");
    const std::optional<PackageKind> fixed = parse_package_kind(build_config::package_kind);
    struct Case {
        std::string name;
        std::optional<std::string> appimage, appdir;
        std::string exe;
        std::optional<PackageKind> kind;
    };
    const std::vector<Case> cases = {
        {"inside the mount of an existing image", dir.file("App.AppImage"), dir.file("mnt"), inside,
         PackageKind::AppImage},
        {"the mount named through a link", dir.file("App.AppImage"), dir.file("mnt-link"), inside,
         PackageKind::AppImage},
        {"started from an AppImage, installed elsewhere", dir.file("App.AppImage"), dir.file("mnt"),
         "/usr/games/tesmor", fixed},
        {"a folder that only starts like the mount", dir.file("App.AppImage"), dir.file("mnt"),
         dir.file("mnt-other/tesmor"), fixed},
        {"no APPDIR", dir.file("App.AppImage"), std::nullopt, inside, fixed},
        {"APPDIR missing", dir.file("App.AppImage"), dir.file("gone"), dir.file("gone/tesmor"), fixed},
        {"no APPIMAGE", std::nullopt, dir.file("mnt"), inside, fixed},
        {"APPIMAGE missing", dir.file("missing.AppImage"), dir.file("mnt"), inside, fixed},
        {"APPIMAGE relative", "App.AppImage", dir.file("mnt"), inside, fixed},
        {"APPIMAGE a folder", dir.path(), dir.file("mnt"), inside, fixed},
        {"APPIMAGE empty", "", dir.file("mnt"), inside, fixed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A null value unsets the variable for the case.
        ScopedEnv image("APPIMAGE", c.appimage ? c.appimage->c_str() : nullptr);
        ScopedEnv mount("APPDIR", c.appdir ? c.appdir->c_str() : nullptr);
        EXPECT_EQ(package_kind_of(c.exe), c.kind);
    }
}

// A file beside the program overrides the compiled kind only when it holds exactly one known
// lowercase kind name, optionally followed by a line feed. A kind of another platform is still
// accepted, while anything else falls back. APPIMAGE is unset so AppImage detection cannot take
// over.
TEST(RunningPackageKind, TheKindFileBesideTheProgramComesBeforeTheCompiledKind) {
    const std::optional<PackageKind> fixed = parse_package_kind(build_config::package_kind);
    ScopedEnv image("APPIMAGE", nullptr);
    struct Case {
        std::string name;
        std::optional<std::string> contents;  // none: no file
        std::optional<PackageKind> kind;
    };
    const std::vector<Case> cases = {
        {"deb", "deb\n", PackageKind::Deb},
        {"rpm without a line feed", "rpm", PackageKind::Rpm},
        {"a kind of another platform", "msi\n", PackageKind::Msi},
        {"no file", std::nullopt, fixed},
        {"an empty file", "", fixed},
        {"two words", "deb rpm\n", fixed},
        {"capitals", "DEB\n", fixed},
        {"a word that names no kind", "snap\n", fixed},
        {"a name with a NUL after it", std::string("deb\0", 4), fixed},
        {"a file longer than any kind", "deb" + std::string(100, ' '), fixed},
        {"a long word", std::string(40, 'a'), fixed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string exe = dir.file("usr/games/tesmor");
        // The file's place relative to the program's folder is fixed at build time.
        const std::string file = dir.file("usr/games/") + std::string(build_config::package_kind_file);
        ASSERT_EQ(run({"mkdir", "-p", dir.file("usr/games"), file.substr(0, file.rfind('/'))}).exit_status, 0);
        write_text(exe, "program");
        if (c.contents) write_text(file, *c.contents);
        EXPECT_EQ(package_kind_of(exe), c.kind);
    }
}

// Each kind's name must read back as that kind.
TEST(PackageKindNames, EachKindHasOneNameThatReadsBackAsIt) {
    const std::vector<std::pair<PackageKind, std::string>> names = {
        {PackageKind::AppImage, "appimage"}, {PackageKind::Deb, "deb"}, {PackageKind::Rpm, "rpm"},
        {PackageKind::App, "app"},           {PackageKind::Msi, "msi"}, {PackageKind::Nsis, "nsis"}};
    for (const auto& [kind, name] : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(package_kind_name(kind), name);
        EXPECT_EQ(parse_package_kind(name), kind);
    }
    // Parsing is exact: no trimming, no change of case and no plurals, and an empty name names no
    // kind.
    for (const char* other : {"", "AppImage", "deb ", " deb", "debs", "exe"}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(parse_package_kind(other), std::nullopt);
    }
}

}  // namespace
