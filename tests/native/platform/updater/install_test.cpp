// install.cpp: the package's installable member, the running kind, and installs that succeed or fail.
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "build_config.hpp"
#include "tests/native/platform/updater/net_helpers.hpp"
#include "platform/updater/install.hpp"
#include "platform/updater/updater.hpp"
#include "tests/native/support/scoped_env.hpp"
#include "tests/native/support/updater_test_support.hpp"

using namespace platform::updater;
using namespace updater_test;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

struct Member {
    std::string name;
    Bytes data;
};

enum class Container { TarGz, Tar, Zip };

la_ssize_t on_archive_written(archive*, void* user, const void* buf, size_t n) {
    auto* v = static_cast<Bytes*>(user);
    v->insert(v->end(), static_cast<const std::uint8_t*>(buf), static_cast<const std::uint8_t*>(buf) + n);
    return static_cast<la_ssize_t>(n);
}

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
    archive_write_set_bytes_in_last_block(a, 1);
    archive_write_open(a, &out, nullptr, on_archive_written, nullptr);
    // A folder entry, which is never a candidate.
    archive_entry* dir = archive_entry_new();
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
        archive_entry_set_size(e, static_cast<la_int64_t>(m.data.size()));
        archive_write_header(a, e);
        archive_write_data(a, m.data.data(), m.data.size());
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
    return out;
}

// `bytes` as one gzip member, compressed by libarchive.
Bytes gzip_member(const Bytes& bytes) {
    Bytes out;
    archive* a = archive_write_new();
    archive_write_add_filter_gzip(a);
    archive_write_set_format_raw(a);
    archive_write_set_bytes_in_last_block(a, 1);
    archive_write_open(a, &out, nullptr, on_archive_written, nullptr);
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, "data");
    archive_entry_set_filetype(e, AE_IFREG);
    archive_write_header(a, e);
    archive_write_data(a, bytes.data(), bytes.size());
    archive_entry_free(e);
    archive_write_close(a);
    archive_write_free(a);
    return out;
}

// A tar.gz of one file of `size` bytes, `head` and then zeros, as a release gone wrong might
// hold. Gzip members laid end to end are one gzip stream: a gigabyte of zeros is one member of a
// mebibyte of zeros, repeated, so the archive takes megabytes and milliseconds to make.
Bytes zero_filled_targz(const std::string& name, std::uint64_t size, const Bytes& head) {
    constexpr std::uint64_t kPiece = 1024 * 1024;
    // The ustar header: octal fields, the checksum summed with its own field as spaces.
    Bytes header(512, 0);
    const auto field = [&](std::size_t at, const std::string& text) {
        std::copy(text.begin(), text.end(), header.begin() + at);
    };
    const auto octal = [](std::uint64_t v, int digits) {
        std::string s(static_cast<std::size_t>(digits), '0');
        for (int i = digits - 1; i >= 0 && v; --i, v >>= 3)
            s[static_cast<std::size_t>(i)] = static_cast<char>('0' + (v & 7));
        return s;
    };
    field(0, name);
    field(100, octal(0755, 7));
    field(108, octal(0, 7));
    field(116, octal(0, 7));
    field(124, octal(size, 11));
    field(136, octal(0, 11));
    field(148, std::string(8, ' '));
    header[156] = '0';
    field(257, std::string("ustar\0"
                           "00",
                           8));
    unsigned sum = 0;
    for (const std::uint8_t b : header) sum += b;
    field(148, octal(sum, 6) + std::string("\0 ", 2));

    // The header and the head, zeros up to the first whole piece, the pieces, then the rest of
    // the last 512-byte block and the two empty blocks that end an archive.
    Bytes first = header;
    first.insert(first.end(), head.begin(), head.end());
    const std::uint64_t lead = std::min<std::uint64_t>(size, kPiece);
    first.resize(512 + lead, 0);
    Bytes out = gzip_member(first);
    const Bytes piece = gzip_member(Bytes(kPiece, 0));
    std::uint64_t left = size - lead;
    for (; left >= kPiece; left -= kPiece) out.insert(out.end(), piece.begin(), piece.end());
    const Bytes last = gzip_member(Bytes(left + (512 - size % 512) % 512 + 1024, 0));
    out.insert(out.end(), last.begin(), last.end());
    return out;
}

// `count` entries: a folder, a notes file each, and one AppImage.
Bytes many_entries(std::size_t count, const Bytes& image) {
    std::vector<Member> members;
    for (std::size_t i = 0; i + 2 < count; ++i) members.push_back({"release/notes-" + std::to_string(i), {}});
    members.push_back({"release/Tesmor.AppImage", image});
    return make_archive(Container::TarGz, members);
}

using test_support::ScopedEnv;

TEST(ExtractInstallable, TakesTheOneInstallableMember) {
    const Bytes deb = pattern_bytes(70000, 3), other = bytes_of("readme"), image = pattern_bytes(1000, 4);
    struct Case {
        std::string name;
        Bytes package;
        std::optional<PackageKind> kind;
        Bytes expected;
    };
    const std::vector<Case> cases = {
        {"bytes that are no archive pass through", image, PackageKind::AppImage, image},
        {"tar.gz: the .deb among other files",
         make_archive(Container::TarGz, {{"release/README", other}, {"release/tesmor_1.0_amd64.deb", deb}}),
         PackageKind::Deb, deb},
        {"tar.gz: the AppImage, whatever the case of its suffix",
         make_archive(Container::TarGz, {{"Tesmor.appImage", image}, {"notes.txt", other}}), PackageKind::AppImage,
         image},
        {"zip: the .rpm among other files", make_archive(Container::Zip, {{"a.txt", other}, {"tesmor.rpm", deb}}),
         PackageKind::Rpm, deb},
        {"zip: a single file of any name", make_archive(Container::Zip, {{"new-build", image}}), PackageKind::AppImage,
         image},
        {"plain tar: a single file, kind unknown", make_archive(Container::Tar, {{"pkg.bin", deb}}), std::nullopt, deb},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = extract_installable(c.package, c.kind);
        ASSERT_TRUE(r.ok()) << r.error().message();
        EXPECT_EQ(*r, c.expected);
    }
}

TEST(ExtractInstallable, RefusesArchivesWithoutASingleCandidate) {
    const Bytes x = bytes_of("x"), y = bytes_of("y");
    Bytes damaged = make_archive(Container::TarGz, {{"a.deb", pattern_bytes(50000, 9)}});
    damaged.resize(damaged.size() / 2);
    Bytes bad_gzip = {0x1f, 0x8b, 0x08, 0x00, 0x12, 0x34};
    struct Case {
        std::string name;
        Bytes package;
        std::optional<PackageKind> kind;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"two debs", make_archive(Container::TarGz, {{"a.deb", x}, {"b.deb", y}}), PackageKind::Deb,
         "2 candidate files"},
        {"two files, none with the suffix", make_archive(Container::Zip, {{"a", x}, {"b", y}}), PackageKind::Deb,
         "2 candidate files"},
        {"no file at all", make_archive(Container::Zip, {}), PackageKind::AppImage, "holds no file"},
        {"a cut archive", damaged, PackageKind::Deb, "update archive"},
        {"gzip magic and garbage", bad_gzip, PackageKind::Deb, "update archive"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = extract_installable(c.package, c.kind);
        ASSERT_FALSE(r.ok());
        EXPECT_NE(r.error().message().find(c.error), std::string::npos) << r.error().message();
    }
}

// Bounded like the download: the files together unpack to at most the bound, and the entries,
// folders among them, number at most kMaxArchiveEntries.
TEST(ExtractInstallable, ArchivesAreBoundedInSizeAndEntries) {
    constexpr std::uint64_t kBound = 64 * 1024;
    const Bytes full = pattern_bytes(kBound, 6), over = pattern_bytes(kBound + 1, 7),
                half = pattern_bytes(kBound / 2 + 1, 8);
    const std::string too_large = "the update archive unpacks to more than 65536 bytes";
    struct Case {
        std::string name;
        Bytes package;
        std::string error;  // none: the installable is `expected`
        Bytes expected = {};
    };
    const std::vector<Case> cases = {
        {"tar.gz: a file of exactly the bound", make_archive(Container::TarGz, {{"Tesmor.AppImage", full}}), "", full},
        {"tar.gz: a file one byte over", make_archive(Container::TarGz, {{"Tesmor.AppImage", over}}), too_large},
        {"zip: a file one byte over", make_archive(Container::Zip, {{"Tesmor.AppImage", over}}), too_large},
        {"tar: files over the bound together",
         make_archive(Container::Tar, {{"notes.txt", half}, {"Tesmor.AppImage", half}}), too_large},
        {"a member of gigabytes of zeros", zero_filled_targz("Tesmor.AppImage", std::uint64_t{2146435072}, {}),
         too_large},
        {"exactly the most entries", many_entries(kMaxArchiveEntries, half), "", half},
        {"one entry more", many_entries(kMaxArchiveEntries + 1, half),
         "the update archive holds more than " + std::to_string(kMaxArchiveEntries) + " entries"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = extract_installable(c.package, PackageKind::AppImage, kBound);
        EXPECT_EQ(r.ok() ? "" : r.error().message(), c.error);
        if (r.ok() && c.error.empty()) {
            EXPECT_EQ(*r, c.expected);
        }
    }
    // The zeros really unpack: under a bound above their size, the whole member comes out.
    const Bytes zeros = zero_filled_targz("Tesmor.AppImage", 3 * 1024 * 1024 + 5, {0x7f, 'E'});
    auto r = extract_installable(zeros, PackageKind::AppImage, 4 * 1024 * 1024);
    ASSERT_TRUE(r.ok()) << r.error().message();
    Bytes expected(3 * 1024 * 1024 + 5, 0);
    expected[0] = 0x7f;
    expected[1] = 'E';
    EXPECT_EQ(*r, expected);
}

// An archive cut anywhere gives an error or, where only trailing padding was lost, the whole
// member: never a crash, never a partial member.
TEST(ExtractInstallable, AnArchiveCutAnywhereGivesAnErrorOrTheWholeMember) {
    const Bytes member = pattern_bytes(40000, 5);
    for (const Container kind : {Container::TarGz, Container::Tar, Container::Zip}) {
        const Bytes whole = make_archive(kind, {{"release/Tesmor.AppImage", member}});
        std::size_t errors = 0;
        for (std::size_t cut = 0; cut < whole.size(); cut += 1 + cut / 16) {
            SCOPED_TRACE(std::to_string(static_cast<int>(kind)) + " cut at " + std::to_string(cut) + " of " +
                         std::to_string(whole.size()));
            const Bytes part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
            auto r = extract_installable(part, PackageKind::AppImage);
            if (r.ok()) {
                EXPECT_TRUE(*r == member || *r == part) << r->size();
            } else {
                ++errors;
                EXPECT_NE(r.error().message().find("update archive"), std::string::npos) << r.error().message();
                EXPECT_NE(r.error().message().back(), ' ') << r.error().message();
            }
        }
        EXPECT_GT(errors, 10u);
    }
}

// The helper with the trailer appended: an ELF executable that reports how it was started.
Bytes new_build_of_helper() {
    Bytes b = read_bytes(INSTALL_HELPER_PATH);
    const std::string trailer = "\n--new-build--\n";
    b.insert(b.end(), trailer.begin(), trailer.end());
    return b;
}

// The helper runs as "the AppImage" (APPDIR holds it, as the mount holds a real AppImage's
// program), installs the new file over itself and relaunches; the new file writes what it was
// started with.
TEST(Install, AnAppImageIsReplacedAndRelaunchedWithTheSameArgumentsAndEnvironment) {
    const Bytes new_build = new_build_of_helper();
    struct Case {
        std::string name;
        Bytes package;
    };
    const std::vector<Case> cases = {
        {"a bare AppImage", new_build},
        {"a tar.gz holding it", make_archive(Container::TarGz, {{"release/README.md", bytes_of("notes")},
                                                                {"release/Tesmor-1.0.0.AppImage", new_build}})},
        {"a zip holding it", make_archive(Container::Zip, {{"Tesmor.AppImage", new_build}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string app = dir.file("Tesmor.AppImage");
        const Bytes old_build = read_bytes(INSTALL_HELPER_PATH);
        write_bytes(app, old_build);
        ASSERT_EQ(chmod(app.c_str(), 0751), 0);
        const std::string package = dir.file("package");
        write_bytes(package, c.package);
        const std::string marker = dir.file("marker");

        const CommandResult r = run({app, "install-and-relaunch", package, "arg one", "", "--flag=2"},
                                    {"APPIMAGE=" + app, "APPDIR=" + dir.path(), "MARKER=" + marker,
                                     "TESMOR_TEST_VALUE=kept value", "LEAK_FILE=" + dir.file("leak")});
        ASSERT_EQ(r.exit_status, 0) << r.err;
        EXPECT_EQ(read_text(marker + ".args"),
                  "[install-and-relaunch]\n[" + package + "]\n[arg one]\n[]\n[--flag=2]\n");
        EXPECT_EQ(read_text(marker + ".env"), "kept value\n");
        EXPECT_EQ(read_text(marker + ".fds"), "clean\n");
        // The helper ignored SIGUSR2 before relaunching.
        EXPECT_EQ(read_text(marker + ".sig"), "default\n");
        EXPECT_EQ(read_bytes(app), new_build);
        struct stat st {};
        ASSERT_EQ(stat(app.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0751u);
        // Nothing is left beside the AppImage but what the test made.
        const CommandResult ls = run({"ls", "-A", dir.path()});
        EXPECT_EQ(ls.out, "Tesmor.AppImage\nleak\nmarker.args\nmarker.env\nmarker.fds\nmarker.sig\npackage\n");
    }
}

// A killed install leaves its new file beside the AppImage; the next install of that AppImage
// removes such files, and nothing else.
TEST(Install, LeftoversOfKilledInstallsOfThisAppImageAreRemoved) {
    TempDir dir;
    const std::string app = dir.file("Tesmor.AppImage");
    write_bytes(app, read_bytes(INSTALL_HELPER_PATH));
    ASSERT_EQ(chmod(app.c_str(), 0755), 0);
    const Bytes leftover(4096, 0x7f);
    for (const std::string name : {".Tesmor.AppImage.update-a1B2c3", ".Tesmor.AppImage.update-ZZZZZZ"})
        write_bytes(dir.file(name), leftover);
    // Kept: other names, another AppImage's leftover, a folder, and a link (nor what it points to).
    const std::vector<std::string> kept_files = {
        ".Other.AppImage.update-a1B2c3",   ".Tesmor.AppImage.update-a1B2c",
        ".Tesmor.AppImage.update-a1B2c34", ".Tesmor.AppImage.update-a1B_c3",
        "Tesmor.AppImage.update-a1B2c3",   ".Tesmor.AppImage.update-a1B2c3.bak",
        ".Tesmor.AppImage.updates-a1B2c3", "precious"};
    for (const auto& name : kept_files) write_bytes(dir.file(name), leftover);
    ASSERT_EQ(mkdir(dir.file(".Tesmor.AppImage.update-folder").c_str(), 0755), 0);
    write_bytes(dir.file(".Tesmor.AppImage.update-folder/inside"), leftover);
    ASSERT_EQ(symlink("precious", dir.file(".Tesmor.AppImage.update-link00").c_str()), 0);

    ScopedEnv env("APPIMAGE", app.c_str());
    Update u;
    u.package_kind = PackageKind::AppImage;
    const Bytes new_build = new_build_of_helper();
    auto r = install(u, new_build);
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(read_bytes(app), new_build);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = kept_files;
    expected.insert(expected.end(),
                    {".Tesmor.AppImage.update-folder", ".Tesmor.AppImage.update-link00", "Tesmor.AppImage"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    EXPECT_EQ(read_bytes(dir.file("precious")), leftover);
    EXPECT_EQ(read_bytes(dir.file(".Tesmor.AppImage.update-folder/inside")), leftover);
}

// A restart runs $APPIMAGE only for the program inside that image's mount; a program that merely
// inherited the variable restarts into its own file.
TEST(Install, ARestartRunsTheAppImageOnlyFromInsideItsMount) {
    TempDir dir;
    const std::string program = dir.file("program");
    write_bytes(program, read_bytes(INSTALL_HELPER_PATH));
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    const std::string image = dir.file("Other.AppImage");  // reports when it runs
    write_bytes(image, new_build_of_helper());
    ASSERT_EQ(chmod(image.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("other-mount").c_str(), 0755), 0);
    struct Case {
        std::string name;
        std::string appdir;
        bool runs_image;
    };
    const std::vector<Case> cases = {
        {"inside the mount", dir.path(), true},
        {"another program's mount", dir.file("other-mount"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string marker = dir.file("marker-" + std::to_string(c.runs_image));
        const CommandResult r =
            run({program, "relaunch"}, {"APPIMAGE=" + image, "APPDIR=" + c.appdir, "MARKER=" + marker});
        ASSERT_EQ(r.exit_status, 0) << r.err;
        EXPECT_EQ(read_text(marker + ".args"), c.runs_image ? "[relaunch]\n" : "");
        EXPECT_EQ(read_text(marker + ".self"), c.runs_image ? "" : "relaunched\n");
    }
}

TEST(Install, FailuresGiveTheInstallersError) {
    TempDir dir;
    const Bytes garbage = bytes_of("this is no package\n");
    const Bytes elf = new_build_of_helper();
    struct Case {
        std::string name;
        std::optional<PackageKind> kind;
        std::optional<std::string> appimage;  // APPIMAGE while installing
        Bytes package;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"dpkg refuses what is no .deb", PackageKind::Deb, std::nullopt, garbage, "dpkg -i"},
        {"rpm is missing or refuses", PackageKind::Rpm, std::nullopt, garbage, "rpm"},
        {"no package kind", std::nullopt, std::nullopt, garbage,
         "not installed from a package the updater can replace"},
        {"a kind of another platform", PackageKind::Msi, std::nullopt, garbage,
         "cannot install packages of kind \"msi\""},
        {"an AppImage install without APPIMAGE", PackageKind::AppImage, std::nullopt, elf, "APPIMAGE does not name"},
        {"an AppImage that is a folder", PackageKind::AppImage, dir.path(), elf, "is not a regular file"},
        {"an archive without a single candidate", PackageKind::Deb, std::nullopt,
         make_archive(Container::TarGz, {{"a.deb", garbage}, {"b.deb", garbage}}), "no single one"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv env("APPIMAGE", c.appimage ? c.appimage->c_str() : nullptr);
        Update u;
        u.package_kind = c.kind;
        auto r = install(u, c.package);
        ASSERT_FALSE(r.ok());
        EXPECT_NE(r.error().message().find(c.error), std::string::npos) << r.error().message();
    }
}

// Failure safety: the helper, copied to a folder every user can read, plays the installed
// program; each install fails with the installer's message and leaves the program as it was and
// runnable, with no file left behind.
class InstallFailure : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
        old_build = read_bytes(INSTALL_HELPER_PATH);
        write_bytes(app, old_build);
        ASSERT_EQ(chmod(app.c_str(), 0755), 0);
    }
    // Writes a package file every user can read.
    std::string package(const Bytes& bytes, const std::string& name = "package") {
        const std::string path = dir.file(name);
        write_bytes(path, bytes);
        chmod(path.c_str(), 0644);
        return path;
    }
    // The program is unchanged and still starts (it answers a call without arguments with its usage).
    void expect_intact(const std::string& path) {
        EXPECT_EQ(read_bytes(path), old_build);
        const CommandResult r = run({path});
        EXPECT_EQ(r.exit_status, 2) << r.err;
        EXPECT_NE(r.err.find("usage:"), std::string::npos) << r.err;
    }
    TempDir dir;
    const std::string app = dir.file("Tesmor.AppImage");
    Bytes old_build;
};

// A tiny file system of its own, in a private mount namespace so that nothing outlives the test.
// The script gets the mount point as $1 and the program as $2.
CommandResult in_small_file_system(const std::string& script, const std::vector<std::string>& args,
                                   const std::vector<std::string>& env) {
    std::vector<std::string> argv = {"unshare", "--map-root-user", "--mount", "sh", "-euc", script, "sh"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv, env);
}

bool can_mount_privately() {
    return run({"unshare", "--map-root-user", "--mount", "sh", "-c", "mount -t tmpfs -o size=64k tmpfs /mnt"})
               .exit_status == 0;
}

TEST_F(InstallFailure, TruncatedArchivesOfEachKindAndPayloadsThatAreNoAppImage) {
    Bytes deb_in_targz = make_archive(Container::TarGz, {{"tesmor_1.0_amd64.deb", bytes_of("!<arch>\n")}});
    const Bytes elf = new_build_of_helper();
    struct Case {
        std::string name;
        Bytes package;
        std::string error;
    };
    std::vector<Case> cases = {
        {"a shell script", bytes_of("#!/bin/sh\nexit 0\n"), "no ELF executable"},
        {"a .deb inside a tar.gz", deb_in_targz, "no ELF executable"},
        {"an xz stream", {0xfd, '7', 'z', 'X', 'Z', 0x00, 0x00, 0x04}, "no ELF executable"},
        {"an empty package", {}, "no ELF executable"},
    };
    for (const Container kind : {Container::TarGz, Container::Tar, Container::Zip}) {
        Bytes cut = make_archive(kind, {{"Tesmor.AppImage", elf}});
        cut.resize(cut.size() / 2);
        cases.push_back(
            {"a truncated archive of kind " + std::to_string(static_cast<int>(kind)), cut, "update archive"});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandResult r = run({app, "install-and-relaunch", package(c.package)},
                                    {"APPIMAGE=" + app, "APPDIR=" + dir.path(), "MARKER=" + dir.file("marker")});
        EXPECT_EQ(r.exit_status, 3) << r.err;
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        expect_intact(app);
        EXPECT_EQ(run({"ls", "-A", dir.path()}).out, "Tesmor.AppImage\npackage\n");
    }
}

// Packages that a release gone wrong could sign: each downloads from the loopback server and
// passes the real minisign signature, then the install refuses it with the bound it breaks, at
// once, and leaves the program as it was with nothing beside it.
TEST_F(InstallFailure, SignedArchivesBeyondTheBoundsAreRefused) {
    const Bytes elf_head(old_build.begin(), old_build.begin() + 64);
    const Bytes new_build = new_build_of_helper();
    struct Case {
        std::string name;
        Bytes package;
        std::uint64_t max_package;  // the update's bound at install
        std::string error;
    };
    const std::vector<Case> cases = {
        {"an AppImage of 2 GiB, mostly zeros",
         zero_filled_targz("release/Tesmor.AppImage", std::uint64_t{2146435072}, elf_head), default_max_package(),
         "the update archive unpacks to more than " + std::to_string(default_max_package()) + " bytes"},
        {"more entries than an archive may hold", many_entries(kMaxArchiveEntries + 1, new_build),
         default_max_package(),
         "the update archive holds more than " + std::to_string(kMaxArchiveEntries) + " entries"},
        {"an AppImage one byte above the update's bound",
         make_archive(Container::TarGz, {{"Tesmor.AppImage", new_build}}), new_build.size() - 1,
         "the update archive unpacks to more than " + std::to_string(new_build.size() - 1) + " bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = fixture().dir.file("signed-package");
        write_bytes(file, c.package);
        fixture().server->set_routes({{"/signed-package", {{"bodyFile", file}}}});
        auto downloaded =
            download(update_for(fixture().server->url("/signed-package"), fixture().key.sign(file)), {}, {});
        ASSERT_TRUE(downloaded.ok()) << downloaded.error().message();
        ASSERT_EQ(*downloaded, c.package);

        ScopedEnv env("APPIMAGE", app.c_str());
        Update u;
        u.package_kind = PackageKind::AppImage;
        u.max_package = c.max_package;
        auto r = install(u, *downloaded);
        EXPECT_EQ(r.ok() ? "installed" : r.error().message(), c.error);
        expect_intact(app);
        EXPECT_EQ(run({"ls", "-A", dir.path()}).out, "Tesmor.AppImage\n");
    }
}

TEST_F(InstallFailure, AForeignAppImageIsNeverReplaced) {
    // Another program's AppImage and mount, inherited from the process that started this one.
    const std::string foreign = dir.file("Other.AppImage");
    write_text(foreign, "another program");
    ASSERT_EQ(mkdir(dir.file("other-mount").c_str(), 0755), 0);
    const CommandResult r =
        run({app, "install-and-relaunch", package(new_build_of_helper())},
            {"APPIMAGE=" + foreign, "APPDIR=" + dir.file("other-mount"), "MARKER=" + dir.file("marker")});
    EXPECT_EQ(r.exit_status, 3) << r.err;
    EXPECT_EQ(r.err.find("install failed: "), 0u) << r.err;
    EXPECT_EQ(read_text(foreign), "another program");
    expect_intact(app);
}

TEST_F(InstallFailure, AFullDiskOrAReadOnlyFolderKeepsTheOldProgram) {
    if (!can_mount_privately()) GTEST_SKIP() << "no private mount namespace here";
    // A new build padded to more than the free space.
    Bytes padded = new_build_of_helper();
    padded.insert(padded.begin() + static_cast<std::ptrdiff_t>(old_build.size()), 4 * 1024 * 1024, 0);
    const std::string big = package(padded);
    const std::string size = std::to_string(old_build.size() + 256 * 1024);
    struct Case {
        std::string name;
        std::string prepare;  // run inside the namespace after the program is copied in
        std::string install;  // the helper's arguments
        std::string error;
    };
    const std::vector<Case> cases = {
        {"the AppImage's folder is full", "", "install-and-relaunch \"$3\"", "No space left on device"},
        {"the AppImage's folder is read-only", "mount -o remount,ro \"$1\"", "install-and-relaunch \"$3\"",
         "Read-only file system"},
        {"the temporary folder of a .deb is full", "export TMPDIR=\"$1\"", "install deb \"$3\"",
         "No space left on device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The program runs from the small file system, as an AppImage runs from its folder.
        const std::string script = "mount -t tmpfs -o size=" + size +
                                   " tmpfs \"$1\"\n"
                                   "cp \"$2\" \"$1/Tesmor.AppImage\"\n" +
                                   c.prepare +
                                   "\n"
                                   "status=0; APPIMAGE=\"$1/Tesmor.AppImage\" APPDIR=\"$1\" \"$1/Tesmor.AppImage\" " +
                                   c.install +
                                   " || status=$?\n"
                                   "echo \"status $status\"\n"
                                   "cmp \"$2\" \"$1/Tesmor.AppImage\" && echo same\n"
                                   "\"$1/Tesmor.AppImage\" 2>/dev/null || echo \"runs $?\"\n"
                                   "ls -A \"$1\"\n";
        TempDir mount;
        const CommandResult r = in_small_file_system(script, {mount.path(), app, big}, {});
        EXPECT_EQ(r.exit_status, 0) << r.err;
        EXPECT_EQ(r.out, "status 3\nsame\nruns 2\nTesmor.AppImage\n") << r.err;
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    }
}

// pkexec asks for the administrator on behalf of an unprivileged player; here a real
// unprivileged user meets it missing and refusing.
TEST_F(InstallFailure, PkexecMissingOrRefusingFailsTheDebInstall) {
    if (geteuid() != 0) GTEST_SKIP() << "switching to an unprivileged user needs root";
    const std::string deb = package(bytes_of("!<arch>\ndebian-binary   "), "update.deb");
    // A PATH with dpkg and without pkexec.
    const std::string bin = dir.file("bin");
    ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
    ASSERT_EQ(symlink("/usr/bin/dpkg", (bin + "/dpkg").c_str()), 0);
    const std::string tmp = dir.file("tmp");
    ASSERT_EQ(mkdir(tmp.c_str(), 0777), 0);
    ASSERT_EQ(chmod(tmp.c_str(), 01777), 0);
    const bool have_pkexec = run({"sh", "-c", "command -v pkexec"}).exit_status == 0;
    struct Case {
        std::string name;
        std::string path;
        std::string error;
    };
    std::vector<Case> cases = {{"pkexec missing", bin, "failed to run pkexec"}};
    if (have_pkexec) cases.push_back({"pkexec refusing", "/usr/sbin:/usr/bin:/sbin:/bin", "pkexec /usr/bin/dpkg -i"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandResult r =
            run({"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--", app, "install", "deb", deb},
                {"PATH=" + c.path, "TMPDIR=" + tmp, "HOME=" + tmp});
        EXPECT_EQ(r.exit_status, 3) << r.err;
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        EXPECT_EQ(run({"ls", "-A", tmp}).out, "");
        expect_intact(app);
    }
    if (!have_pkexec) GTEST_SKIP() << "pkexec is not installed: only its absence was tried";
}

}  // namespace
