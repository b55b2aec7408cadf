/*
 * Tests the updater's handling of a downloaded package: picking the one installable member out of
 * a tar, tar.gz or zip, telling from APPIMAGE whether the process runs as an AppImage, and
 * installing. make_archive builds each archive in memory with libarchive's writer. ScopedEnv sets
 * or clears one environment variable for a single case and puts the old value back when the case
 * ends. The AppImage test copies the binary at INSTALL_HELPER_PATH into a temporary folder, runs
 * it with a package holding a shell script, and then reads the files that script writes to check
 * its arguments, environment, open descriptors and ignored signals.
 */
#include <sys/stat.h>

#include <csignal>

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/plugins/updater/updater.hpp"
#include "test_support.hpp"

using namespace platform::updater;
using namespace updater_test;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

struct Member {
    std::string name;
    Bytes data;
};

// TarGz and Tar use the same pax tar format and differ only by the gzip filter; Zip uses its own
// format.
enum class Container { TarGz, Tar, Zip };

// An archive made by libarchive's writer, in memory.
Bytes make_archive(Container kind, const std::vector<Member>& members) {
    Bytes out;
    archive* a = archive_write_new();
    if (kind == Container::Zip) {
        archive_write_set_format_zip(a);
    } else {
        archive_write_set_format_pax_restricted(a);
        if (kind == Container::TarGz) archive_write_add_filter_gzip(a);
    }
    // With a last block of one byte, the tar output is not padded up to a whole block, so it ends
    // where its data ends.
    archive_write_set_bytes_in_last_block(a, 1);
    // The write callback appends each chunk to out and reports all n bytes as taken, so the
    // finished archive is exactly the bytes in out.
    archive_write_open(
        a, &out, nullptr,
        [](archive*, void* user, const void* buf, size_t n) -> la_ssize_t {
            auto* v = static_cast<Bytes*>(user);
            v->insert(v->end(), static_cast<const std::uint8_t*>(buf), static_cast<const std::uint8_t*>(buf) + n);
            return static_cast<la_ssize_t>(n);
        },
        nullptr);
    // A folder entry, which is never a candidate.
    archive_entry* dir = archive_entry_new();
    // Every archive gets this entry before the members, so even an archive with no members is not
    // empty.
    archive_entry_set_pathname(dir, "release/");
    archive_entry_set_filetype(dir, AE_IFDIR);
    archive_entry_set_perm(dir, 0755);
    archive_write_header(a, dir);
    archive_entry_free(dir);
    for (const auto& m : members) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, m.name.c_str());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0755);
        // The size must be in the header before the data is written, because the tar and zip
        // headers record it.
        archive_entry_set_size(e, static_cast<la_int64_t>(m.data.size()));
        archive_write_header(a, e);
        archive_write_data(a, m.data.data(), m.data.size());
        archive_entry_free(e);
    }
    // Closing flushes the gzip trailer and the end-of-archive records into out, so out is read
    // only after this.
    archive_write_close(a);
    archive_write_free(a);
    return out;
}

class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied before setenv, which may invalidate the pointer that getenv
        // returned.
        if (const char* old = std::getenv(name)) old_ = old;
        // A null value means the variable should be unset for the case.
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_.c_str(), old_->c_str(), 1);
        else
            unsetenv(name_.c_str());
    }

private:
    std::string name_;
    // Empty when the variable was unset beforehand; the destructor then unsets it again instead of
    // restoring a value.
    std::optional<std::string> old_;
};

TEST(ExtractInstallable, TakesTheOneInstallableMember) {
    const Bytes deb = pattern_bytes(70000, 3), other = bytes_of("readme"), image = pattern_bytes(1000, 4);
    struct Case {
        std::string name;
        Bytes package;
        std::optional<std::string> kind;
        Bytes expected;
    };
    // The first case gives bytes that are no archive, which must come back unchanged. The suffix
    // match ignores case, as ".appImage" shows. A lone member is taken whatever its name or kind.
    const std::vector<Case> cases = {
        {"bytes that are no archive pass through", image, "appimage", image},
        {"tar.gz: the .deb among other files", make_archive(Container::TarGz, {{"release/README", other}, {"release/tesmor_1.0_amd64.deb", deb}}), "deb", deb},
        {"tar.gz: the AppImage, whatever the case of its suffix", make_archive(Container::TarGz, {{"Tesmor.appImage", image}, {"notes.txt", other}}), "appimage", image},
        {"zip: the .rpm among other files", make_archive(Container::Zip, {{"a.txt", other}, {"tesmor.rpm", deb}}), "rpm", deb},
        {"zip: a single file of any name", make_archive(Container::Zip, {{"new-build", image}}), "appimage", image},
        {"plain tar: a single file, kind unknown", make_archive(Container::Tar, {{"pkg.bin", deb}}), std::nullopt, deb},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = extract_installable(c.package, c.kind);
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(*r, c.expected);
    }
}

TEST(ExtractInstallable, RefusesArchivesWithoutASingleCandidate) {
    const Bytes x = bytes_of("x"), y = bytes_of("y");
    // Cutting the tar.gz in half leaves a valid gzip header but no complete stream.
    Bytes damaged = make_archive(Container::TarGz, {{"a.deb", pattern_bytes(50000, 9)}});
    damaged.resize(damaged.size() / 2);
    // Only the gzip magic and a few header bytes, with no body after them.
    Bytes bad_gzip = {0x1f, 0x8b, 0x08, 0x00, 0x12, 0x34};
    struct Case {
        std::string name;
        Bytes package;
        std::optional<std::string> kind;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"two debs", make_archive(Container::TarGz, {{"a.deb", x}, {"b.deb", y}}), "deb", "2 candidate files"},
        {"two files, none with the suffix", make_archive(Container::Zip, {{"a", x}, {"b", y}}), "deb", "2 candidate files"},
        {"no file at all", make_archive(Container::Zip, {}), "appimage", "holds no file"},
        {"a cut archive", damaged, "deb", "update archive"},
        {"gzip magic and garbage", bad_gzip, "deb", "update archive"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = extract_installable(c.package, c.kind);
        ASSERT_FALSE(r.ok());
        EXPECT_NE(r.error().find(c.error), std::string::npos) << r.error();
    }
}

TEST(RunningPackageKind, AppImageWhenTheVariableNamesAnExistingAbsoluteFile) {
    TempDir dir;
    write_text(dir.file("App.AppImage"), "x");
    // The expected kind when APPIMAGE does not count: the build-time kind, or none when that macro
    // is an empty string.
    const std::optional<std::string> fixed =
        std::string_view(PLATFORM_PACKAGE_KIND_FOR_TEST).empty() ? std::nullopt : std::optional<std::string>(PLATFORM_PACKAGE_KIND_FOR_TEST);
    struct Case {
        std::optional<std::string> appimage;
        std::optional<std::string> kind;
    };
    // Only an absolute path to an existing regular file yields "appimage". An unset, missing,
    // relative, folder or empty value falls back to fixed.
    const std::vector<Case> cases = {
        {dir.file("App.AppImage"), "appimage"},
        {std::nullopt, fixed},
        {dir.file("missing.AppImage"), fixed},
        {"App.AppImage", fixed},  // relative
        {dir.path(), fixed},      // a folder
        {"", fixed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.appimage.value_or("(unset)"));
        // env is destroyed at the end of each iteration, so every case starts with APPIMAGE as it
        // was before the test.
        ScopedEnv env("APPIMAGE", c.appimage ? c.appimage->c_str() : nullptr);
        EXPECT_EQ(running_package_kind(), c.kind);
    }
}

// The helper runs as "the AppImage", installs the new file over itself and relaunches; the new
// file writes what it was started with.
TEST(Install, AnAppImageIsReplacedAndRelaunchedWithTheSameArgumentsAndEnvironment) {
    // Each argument is written in brackets, so an empty argument shows as "[]". The fd check looks
    // for the leak file among the script's open descriptors, and the SigIgn line records which
    // signals it started with ignored.
    const std::string script =
        "#!/bin/sh\n"
        "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$MARKER.args\"\n"
        "printf '%s\\n' \"$TESMOR_TEST_VALUE\" > \"$MARKER.env\"\n"
        "if ls -l /proc/$$/fd | grep -q \"$LEAK_FILE\"; then echo leaked; else echo clean; fi > \"$MARKER.fds\"\n"
        "grep -E '^SigIgn:' /proc/$$/status > \"$MARKER.sig\"\n"
        "exit 0\n";
    const Bytes new_build = bytes_of(script);
    struct Case {
        std::string name;
        Bytes package;
    };
    const std::vector<Case> cases = {
        {"a bare AppImage", new_build},
        {"a tar.gz holding it", make_archive(Container::TarGz, {{"release/README.md", bytes_of("notes")}, {"release/Tesmor-1.0.0.AppImage", new_build}})},
        {"a zip holding it", make_archive(Container::Zip, {{"Tesmor.AppImage", new_build}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string app = dir.file("Tesmor.AppImage");
        // The old build is the install helper itself, so running app runs the code under test as
        // the AppImage.
        const Bytes old_build = read_bytes(INSTALL_HELPER_PATH);
        write_bytes(app, old_build);
        // An unusual mode, checked after the install to show that the replacement keeps the old
        // file's permission bits.
        ASSERT_EQ(chmod(app.c_str(), 0751), 0);
        const std::string package = dir.file("package");
        write_bytes(package, c.package);
        const std::string marker = dir.file("marker");

        // The arguments include one with a space and an empty one, to check that both pass through
        // the relaunch unchanged.
        const CommandResult r = run({app, "install-and-relaunch", package, "arg one", "", "--flag=2"},
                                    {"APPIMAGE=" + app, "MARKER=" + marker, "TESMOR_TEST_VALUE=kept value",
                                     "LEAK_FILE=" + dir.file("leak")});
        ASSERT_EQ(r.exit_status, 0) << r.err;
        EXPECT_EQ(read_text(marker + ".args"), "[install-and-relaunch]\n[" + package + "]\n[arg one]\n[]\n[--flag=2]\n");
        EXPECT_EQ(read_text(marker + ".env"), "kept value\n");
        EXPECT_EQ(read_text(marker + ".fds"), "clean\n");
        // The helper ignored SIGUSR2 before relaunching.
        const std::string sig = read_text(marker + ".sig");
        // Parses the hexadecimal mask after the key. A missing line gives all bits set, so the
        // check below fails rather than passing by default.
        const auto mask = [&](const std::string& key) {
            const auto at = sig.find(key);
            return at == std::string::npos ? ~0ull : std::stoull(sig.substr(at + key.size()), nullptr, 16);
        };
        // Signal n is bit n-1 of SigIgn. For example, where SIGUSR2 is 12 that is bit 11 (0x800).
        // It must be clear, so the relaunched program does not start with SIGUSR2 ignored.
        EXPECT_EQ(mask("SigIgn:") & (1ull << (SIGUSR2 - 1)), 0u) << sig;
        EXPECT_EQ(read_bytes(app), new_build);
        struct stat st {};
        ASSERT_EQ(stat(app.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0751u);
        // Nothing is left beside the AppImage but what the test made.
        const CommandResult ls = run({"ls", "-A", dir.path()});
        // "ls -A" lists hidden names too, so any temporary or backup file left by the install
        // would break this exact, sorted match.
        EXPECT_EQ(ls.out, "Tesmor.AppImage\nleak\nmarker.args\nmarker.env\nmarker.fds\nmarker.sig\npackage\n");
    }
}

TEST(Install, FailuresGiveTheInstallersError) {
    TempDir dir;
    const Bytes garbage = bytes_of("this is no package\n");
    struct Case {
        std::string name;
        std::optional<std::string> kind;
        std::optional<std::string> appimage;  // APPIMAGE while installing
        Bytes package;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"dpkg refuses what is no .deb", "deb", std::nullopt, garbage, "dpkg -i"},
        {"rpm is missing or refuses", "rpm", std::nullopt, garbage, "rpm"},
        {"no package kind", std::nullopt, std::nullopt, garbage, "not installed from a package the updater can replace"},
        {"a kind of another platform", "msi", std::nullopt, garbage, "cannot install packages of kind \"msi\""},
        {"an AppImage install without APPIMAGE", "appimage", std::nullopt, garbage, "APPIMAGE does not name"},
        {"an AppImage that is a folder", "appimage", dir.path(), garbage, "is not a regular file"},
        {"an archive without a single candidate", "deb", std::nullopt,
         make_archive(Container::TarGz, {{"a.deb", garbage}, {"b.deb", garbage}}), "no single one"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // APPIMAGE is set only for the folder case; in every other case it is unset while install
        // runs.
        ScopedEnv env("APPIMAGE", c.appimage ? c.appimage->c_str() : nullptr);
        // Only package_kind is set, so each failure comes from the kind, the environment or the
        // package bytes.
        Update u;
        u.package_kind = c.kind;
        auto r = install(u, c.package);
        ASSERT_FALSE(r.ok());
        EXPECT_NE(r.error().find(c.error), std::string::npos) << r.error();
    }
}

}  // namespace
