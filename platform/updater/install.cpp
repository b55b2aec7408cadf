// Installing a verified package for the running package kind.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <utility>

#include <archive.h>
#include <archive_entry.h>
#include <glib.h>
#include <glib/gstdio.h>

#include "build_config.hpp"
#include "platform/base/fd.hpp"
#include "platform/base/gobject.hpp"
#include "platform/base/text.hpp"
#include "platform/updater/install.hpp"

namespace platform::updater {

namespace {

using detail::GCharPtr;
using detail::GErrorPtr;

using ArchivePtr = detail::Owned<archive, archive_read_free>;

// strerror's text for an errno value, copied into a string at once since the buffer it returns may
// be reused by a later call.
std::string errno_text(int err) { return std::strerror(err); }

// libarchive leaves the message NULL for many failures, truncated streams among them.
std::string archive_message(archive* a, std::string_view fallback) {
    // A null archive or an empty message both yield `fallback`, so every error text built from it
    // has a reason after its colon.
    const char* text = a ? archive_error_string(a) : nullptr;
    return text && *text ? std::string(text) : std::string(fallback);
}

// None stands for bytes not recognised as an archive; they are then taken as the installable
// itself.
enum class ArchiveKind { None, TarGz, Tar, Zip };

// Recognises a format by its leading magic only: gzip's two bytes are taken to wrap a tar, zip by
// its local-file or end-of-directory signature, and tar by the "ustar" mark at offset 257 of its
// first header, which needs at least 262 bytes. A tar without that mark, or anything shorter,
// comes out as None.
ArchiveKind archive_kind(std::span<const std::uint8_t> b) {
    if (b.size() >= 2 && b[0] == 0x1f && b[1] == 0x8b) return ArchiveKind::TarGz;
    if (b.size() >= 4 && b[0] == 'P' && b[1] == 'K' && ((b[2] == 3 && b[3] == 4) || (b[2] == 5 && b[3] == 6)))
        return ArchiveKind::Zip;
    if (b.size() >= 262 && std::memcmp(b.data() + 257, "ustar", 5) == 0) return ArchiveKind::Tar;
    return ArchiveKind::None;
}

// Opens a reader for exactly the detected kind: the gzip filter only for TarGz, and zip or tar as
// the one format, so a stream of any other format fails here rather than being unpacked.
Result<ArchivePtr> open_archive(std::span<const std::uint8_t> bytes, ArchiveKind kind) {
    ArchivePtr a(archive_read_new());
    if (!a) return make_error("out of memory");
    if (kind == ArchiveKind::TarGz) archive_read_support_filter_gzip(a.get());
    if (kind == ArchiveKind::Zip)
        archive_read_support_format_zip(a.get());
    else
        archive_read_support_format_tar(a.get());
    if (archive_read_open_memory(a.get(), bytes.data(), bytes.size()) != ARCHIVE_OK)
        return make_error("the update archive cannot be read: " + archive_message(a.get(), "unknown format"));
    return a;
}

// The file name ending of an installable of `kind`, matched ignoring case.
const char* suffix_for(std::optional<PackageKind> kind) {
    // An unknown kind, like App, Msi or Nsis, has no ending, so `locate` then accepts an archive
    // only when it holds a single regular file.
    if (!kind) return nullptr;
    switch (*kind) {
        case PackageKind::Deb:
            return ".deb";
        case PackageKind::Rpm:
            return ".rpm";
        case PackageKind::AppImage:
            return ".appimage";
        case PackageKind::App:
        case PackageKind::Msi:
        case PackageKind::Nsis:
            return nullptr;
    }
    return nullptr;
}

// Receives the installable's bytes piece by piece as they are unpacked.
using FileSink = std::function<Result<void>(std::span<const std::uint8_t>)>;

// write_all reports failure as an errno value, 0 meaning every byte was written; the path only
// names the file in the message.
Result<void> write_to(int fd, std::span<const std::uint8_t> bytes, const std::string& path) {
    if (const int err = write_all(fd, bytes); err != 0)
        return make_error("cannot write " + path + ": " + errno_text(err));
    return {};
}

std::string too_large_text(std::uint64_t max_unpacked) {
    return "the update archive unpacks to more than " + std::to_string(max_unpacked) + " bytes";
}

// The one installable of a package: located by reading the archive's headers, then unpacked on
// demand. Unpacking is bounded again by what it writes, whatever the headers claimed.
class Installable {
public:
    // Reads every header once, without unpacking any data, to count entries, bound the declared
    // sizes and pick the installable's position among the regular files; that position is all
    // `unpack` needs to find it again in a second pass over the same bytes. Bytes of no known
    // archive kind return at once with nothing checked.
    static Result<Installable> locate(std::span<const std::uint8_t> package, std::optional<PackageKind> kind,
                                      std::uint64_t max_unpacked) {
        Installable f;
        f.package_ = package;
        f.archive_ = archive_kind(package);
        f.max_unpacked_ = max_unpacked;
        if (f.archive_ == ArchiveKind::None) return f;

        PLATFORM_TRY(auto a, open_archive(package, f.archive_));
        const char* suffix = suffix_for(kind);
        std::size_t entries = 0, files = 0;
        std::uint64_t unpacked = 0;
        std::vector<std::size_t> matching;
        archive_entry* entry = nullptr;
        int rc;
        while ((rc = archive_read_next_header(a.get(), &entry)) == ARCHIVE_OK || rc == ARCHIVE_WARN) {
            // Counted before anything else about the entry, so directories and links count towards
            // the bound as well as files.
            if (++entries > kMaxArchiveEntries)
                return make_error("the update archive holds more than " + std::to_string(kMaxArchiveEntries) +
                                  " entries");
            if (archive_entry_filetype(entry) == AE_IFREG) {
                // Refused on the declared size, before skipping a member costs its unpacking.
                const la_int64_t size = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0;
                // `unpacked` never exceeds `max_unpacked`, so the subtraction cannot wrap: with a
                // bound of 100 and 60 already counted, a member declaring 50 is refused since 50 >
                // 40. A member whose size is not set counts as 0 here and is bounded only while
                // unpacking.
                if (size < 0 || static_cast<std::uint64_t>(size) > max_unpacked - unpacked)
                    return make_error(too_large_text(max_unpacked));
                unpacked += static_cast<std::uint64_t>(size);
                const char* name = archive_entry_pathname(entry);
                // A nameless entry is matched as an empty name, which has no ending; `files`
                // before the increment is this file's index among regular files, the same count
                // `unpack` keeps.
                if (suffix && ends_with_icase(name ? name : "", suffix)) matching.push_back(files);
                ++files;
            }
            archive_read_data_skip(a.get());
        }
        // Any end other than EOF, such as a fatal error on a header, means the headers could not
        // all be read, so no choice is made from a partial list.
        if (rc != ARCHIVE_EOF)
            return make_error("the update archive is damaged: " + archive_message(a.get(), "it ends early"));
        // One name with the expected ending wins whatever else is present; with no such name, a
        // lone regular file is taken. For instance two ".deb" files fail as 2 candidates, and
        // three files none of which match fail as 3 candidates.
        if (matching.size() == 1)
            f.index_ = matching[0];
        else if (matching.empty() && files == 1)
            f.index_ = 0;
        else if (files == 0)
            return make_error("the update archive holds no file");
        else
            return make_error("the update archive holds " + std::to_string(matching.empty() ? files : matching.size()) +
                              " candidate files and no single one to install");
        return f;
    }

    // Opens the bytes again and walks to the regular file at `index_`, passing each piece of up to
    // 64 KiB to the sink in order and stopping at the first sink error. Bytes that are no archive
    // go to the sink whole, as a single piece.
    Result<void> unpack(const FileSink& sink) const {
        if (archive_ == ArchiveKind::None) return sink(package_);
        PLATFORM_TRY(auto a, open_archive(package_, archive_));
        archive_entry* entry = nullptr;
        std::size_t index = 0;
        int rc;
        while ((rc = archive_read_next_header(a.get(), &entry)) == ARCHIVE_OK || rc == ARCHIVE_WARN) {
            // Non-regular entries do not advance the index, matching the count `locate` kept.
            if (archive_entry_filetype(entry) != AE_IFREG) continue;
            if (index++ != index_) continue;
            std::uint64_t written = 0;
            std::uint8_t buf[64 * 1024];
            while (true) {
                const la_ssize_t n = archive_read_data(a.get(), buf, sizeof buf);
                if (n == 0) return {};
                if (n < 0)
                    return make_error("the update archive is damaged: " + archive_message(a.get(), "it ends early"));
                // Bounded again on what is actually produced, since a declared size can be absent
                // or differ; as in `locate`, `written` never exceeds the bound, so the subtraction
                // cannot wrap.
                if (static_cast<std::uint64_t>(n) > max_unpacked_ - written)
                    return make_error(too_large_text(max_unpacked_));
                written += static_cast<std::uint64_t>(n);
                PLATFORM_TRY_VOID(sink(std::span<const std::uint8_t>(buf, static_cast<std::size_t>(n))));
            }
        }
        // Reached only when the headers run out or fail before the chosen file, which the first
        // pass did find, so the archive read differently this time.
        return make_error("the update archive is damaged: " + archive_message(a.get(), "it ends early"));
    }

private:
    std::span<const std::uint8_t> package_;
    ArchiveKind archive_ = ArchiveKind::None;
    std::size_t index_ = 0;  // among the archive's regular files
    std::uint64_t max_unpacked_ = 0;
};

// A private 0700 directory holding one file; both are removed when it goes.
class PrivateFile {
public:
    // Unpacks `file` into a fresh file named `name` inside a new temporary directory. Any failure
    // after the directory exists returns an error and destroys `f`, which removes whatever was
    // already made.
    static Result<PrivateFile> create(std::string_view name, const Installable& file) {
        GErrorPtr err;
        GCharPtr dir(g_dir_make_tmp("update-XXXXXX", err.out()));
        if (!dir)
            return make_error(std::string("cannot create a private temporary folder: ") + detail::message_of(err));
        PrivateFile f;
        f.dir_ = dir.get();
        f.path_ = f.dir_ + "/" + std::string(name);
        // O_EXCL makes the open fail rather than reuse a file already at that path; the mode keeps
        // the content to its owner.
        Fd fd(::open(f.path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!fd) return make_error("cannot create " + f.path_ + ": " + errno_text(errno));
        // Set only once the file exists, so the destructor unlinks just what this call created.
        f.created_ = true;
        PLATFORM_TRY_VOID(
            file.unpack([&](std::span<const std::uint8_t> piece) { return write_to(fd.get(), piece, f.path_); }));
        // The close is checked because a write error can first be reported there; the file is
        // complete only after it succeeds.
        if (fd.close() != 0) return make_error("cannot write " + f.path_ + ": " + errno_text(errno));
        return f;
    }
    PrivateFile() = default;
    // The source is emptied so that only one object removes the file and directory; move
    // assignment is deleted, so no object ever drops a directory it already owns.
    PrivateFile(PrivateFile&& o) noexcept : dir_(std::move(o.dir_)), path_(std::move(o.path_)), created_(o.created_) {
        o.dir_.clear();
        o.created_ = false;
    }
    PrivateFile& operator=(PrivateFile&&) = delete;
    // The file goes before the directory, since rmdir only removes an empty one.
    ~PrivateFile() {
        if (created_) ::unlink(path_.c_str());
        if (!dir_.empty()) ::rmdir(dir_.c_str());
    }
    const std::string& path() const { return path_; }

private:
    std::string dir_, path_;
    bool created_ = false;
};

// A null pointer is read as an empty text, then surrounding space is trimmed.
std::string trimmed(const char* s) { return std::string(trim(s ? s : "")); }

// Runs an installer from an argument list (no shell) and turns its failure into a message.
Result<void> run_installer(std::vector<std::string> argv) {
    // Anyone but root goes through pkexec: ["dpkg","-i",path] becomes
    // ["pkexec","/usr/bin/dpkg","-i",path] when dpkg is found there on the PATH; a program not
    // found keeps its bare name.
    const bool elevate = ::geteuid() != 0;
    if (elevate) {
        // pkexec wants the program as an absolute path.
        GCharPtr found(g_find_program_in_path(argv[0].c_str()));
        if (found) argv[0] = found.get();
        argv.insert(argv.begin(), "pkexec");
    }
    // The pointers refer into `argv`'s strings, so `argv` must not change until the spawn returns;
    // the final null ends the list as exec expects.
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);

    // The command as a single line, used only in messages.
    std::string command;
    for (const auto& a : argv) command += (command.empty() ? "" : " ") + a;

    GCharPtr out, errout;
    int wait_status = 0;
    GErrorPtr err;
    // Waits for the installer to exit, with no terminal input and both output streams captured;
    // G_SPAWN_SEARCH_PATH lets a bare program name such as "pkexec" be found on the PATH.
    const gboolean spawned = g_spawn_sync(nullptr, cargv.data(), nullptr,
                                          static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDIN_FROM_DEV_NULL),
                                          nullptr, nullptr, out.out(), errout.out(), &wait_status, err.out());
    if (!spawned) return make_error("failed to run " + command + ": " + detail::message_of(err));
    // A non-zero exit or a signal is a failure; its message gets the installer's trimmed error
    // output, or its standard output when the error output is empty.
    if (!g_spawn_check_wait_status(wait_status, err.out())) {
        const std::string msg = err ? err->message : "failed";
        std::string detail = trimmed(errout.get());
        if (detail.empty()) detail = trimmed(out.get());
        return make_error(command + " failed (" + msg + ")" + (detail.empty() ? "" : ": " + detail));
    }
    return {};
}

// An AppImage is an ELF executable: its magic, and the type of an executable or a
// position-independent one, read in the byte order the header names.
bool is_elf_executable(std::span<const std::uint8_t> file) {
    // Eighteen bytes reach the end of the type field at offsets 16 and 17; fewer cannot be judged
    // and are refused.
    if (file.size() < 18 || std::memcmp(file.data(),
                                        "\x7f"
                                        "ELF",
                                        4) != 0)
        return false;
    const std::uint8_t order = file[5];  // 1: little-endian, 2: big-endian
    if (order != 1 && order != 2) return false;
    // For example the little-endian bytes 03 00 and the big-endian bytes 00 03 both read as 3.
    const unsigned type = order == 1 ? file[16] | (file[17] << 8) : (file[16] << 8) | file[17];
    return type == 2 || type == 3;  // ET_EXEC, ET_DYN
}

// The name of the new AppImage while it is written: mkstemp puts six letters or digits in place
// of the X's.
constexpr std::string_view kTempSuffix = ".update-XXXXXX";

// Matches "." + base + ".update-" + six ASCII letters or digits and nothing else. With base
// "App.AppImage" the name must be 1 + 12 + 14 = 27 characters, like ".App.AppImage.update-a1B2c3".
bool is_temp_name(std::string_view name, std::string_view base) {
    // The suffix without its six X's, ".update-".
    const std::string_view stem = kTempSuffix.substr(0, kTempSuffix.size() - 6);
    if (name.size() != 1 + base.size() + kTempSuffix.size() || name[0] != '.') return false;
    name.remove_prefix(1);
    if (!name.starts_with(base)) return false;
    name.remove_prefix(base.size());
    if (!name.starts_with(stem)) return false;
    name.remove_prefix(stem.size());
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

// An install that was killed leaves its new file behind, which nothing else would ever remove.
// Only regular files named exactly as this AppImage's installs name them go, and a link is
// removed as a link, never followed. Best effort: a leftover that stays harms nothing.
void remove_leftover_temps(const std::string& dir, std::string_view base) {
    // A directory that cannot be opened is skipped without a message, as is every entry that fails
    // the checks below.
    const detail::Owned<DIR, ::closedir> d(::opendir(dir.c_str()));
    if (!d) return;
    const int fd = ::dirfd(d.get());
    while (const dirent* e = ::readdir(d.get())) {
        if (!is_temp_name(e->d_name, base)) continue;
        struct stat st {};
        // Checked relative to the open directory and without following links, so only an entry
        // that is itself a regular file is unlinked.
        if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            ::unlinkat(fd, e->d_name, 0);
    }
}

// The new file while it is written beside the old one; removed unless it was put in place.
class NewFile {
public:
    explicit NewFile(std::string path) : path_(std::move(path)) {}
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    // The descriptor is closed before the name is unlinked; both steps run on every early return
    // from install_appimage.
    ~NewFile() {
        fd_.reset();
        if (!placed_) ::unlink(path_.c_str());
    }
    // A mutable reference because g_mkstemp_full replaces the X's in this string, so the later
    // unlink and rename use the name actually created.
    std::string& path() { return path_; }
    void set_fd(int fd) { fd_.reset(fd); }
    int close() { return fd_.close(); }
    // Marks the path as no longer this object's to remove: after the rename it names nothing, and
    // after a failed mkstemp nothing was created.
    void placed() { placed_ = true; }

private:
    std::string path_;
    Fd fd_;
    bool placed_ = false;
};

// The 18 bytes is_elf_executable needs to read the type field.
constexpr std::size_t kElfHeadBytes = 18;
constexpr std::string_view kNoAppImage =
    "the update package holds no AppImage (no ELF executable); the running AppImage is kept";

Result<void> install_appimage(const Installable& file) {
    // The path must be absolute; a relative or missing value is refused before anything is
    // touched.
    const char* target_env = std::getenv("APPIMAGE");
    if (!target_env || target_env[0] != '/') return make_error("APPIMAGE does not name the running AppImage");
    const std::string target = target_env;
    // The old file's mode and owner are kept for the new one below.
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0) return make_error("cannot read " + target + ": " + errno_text(errno));
    if (!S_ISREG(st.st_mode)) return make_error(target + " is not a regular file");

    GCharPtr dir(g_path_get_dirname(target.c_str()));
    GCharPtr base(g_path_get_basename(target.c_str()));
    remove_leftover_temps(dir.get(), base.get());
    // Written beside the old file so that the rename stays on one file system and is atomic.
    NewFile out(std::string(dir.get()) + "/." + base.get() + std::string(kTempSuffix));
    // Opened for writing only, with close-on-exec, at mode 0600 until the old file's mode is
    // copied after writing.
    const int fd = g_mkstemp_full(out.path().data(), O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
        out.placed();  // nothing was made
        return make_error("cannot write the new AppImage beside " + target + ": " + errno_text(errno));
    }
    out.set_fd(fd);
    // The header is judged as soon as it has arrived, so that no other file is written out whole.
    std::vector<std::uint8_t> head;
    PLATFORM_TRY_VOID(file.unpack([&](std::span<const std::uint8_t> piece) -> Result<void> {
        // Gathers the first 18 bytes across pieces: with pieces of 10 bytes and then 64 KiB, 10
        // are taken from the first and 8 from the second, and the check runs as soon as the 18th
        // arrives, before that piece is written.
        if (head.size() < kElfHeadBytes) {
            const std::size_t take = std::min(piece.size(), kElfHeadBytes - head.size());
            head.insert(head.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(take));
            if (head.size() == kElfHeadBytes && !is_elf_executable(head)) return make_error(std::string(kNoAppImage));
        }
        return write_to(fd, piece, out.path());
    }));
    // Catches a file shorter than 18 bytes, for which the check in the sink never ran.
    if (!is_elf_executable(head)) return make_error(std::string(kNoAppImage));
    const auto fail = [&](const std::string& what) -> Result<void> {
        // errno is saved before building the message, so no later call can change the reason
        // reported.
        const int e = errno;
        return make_error(what + " " + out.path() + ": " + errno_text(e));
    };
    // Only root can give the file the old owner; a failure is ignored and the file keeps the
    // current user's.
    if (::geteuid() == 0) (void)::fchown(fd, st.st_uid, st.st_gid);
    // 07777 keeps the permission, set-id and sticky bits and drops the file type bits of st_mode.
    if (::fchmod(fd, st.st_mode & 07777) != 0) return fail("cannot set the mode of");
    // The data reaches the disk before the rename makes it the target, so a crash does not leave
    // the target naming an incomplete file.
    if (::fsync(fd) != 0) return fail("cannot write");
    if (out.close() != 0) return fail("cannot write");
    // Replaces the target in one step; both names are in the same directory, so the rename never
    // crosses file systems.
    if (::rename(out.path().c_str(), target.c_str()) != 0)
        return make_error("cannot replace " + target + ": " + errno_text(errno));
    out.placed();
    return {};
}

}  // namespace

Result<std::vector<std::uint8_t>> extract_installable(std::span<const std::uint8_t> package,
                                                      std::optional<PackageKind> kind, std::uint64_t max_unpacked) {
    // The same entry count and unpacked-size bounds apply as for install.
    PLATFORM_TRY(const auto file, Installable::locate(package, kind, max_unpacked));
    std::vector<std::uint8_t> out;
    // Unlike the installers, this collects the whole installable in memory, growing `out` piece by
    // piece.
    PLATFORM_TRY_VOID(file.unpack([&](std::span<const std::uint8_t> piece) -> Result<void> {
        out.insert(out.end(), piece.begin(), piece.end());
        return {};
    }));
    return out;
}

namespace {

Result<void> install_kind(const Update& update, std::span<const std::uint8_t> package) {
    // Without a known kind nothing is installed, so the package is not even read.
    if (!update.package_kind)
        return make_error("the running program was not installed from a package the updater can replace");
    const PackageKind kind = *update.package_kind;
    if (kind != PackageKind::AppImage && kind != PackageKind::Deb && kind != PackageKind::Rpm)
        return make_error("the updater cannot install packages of kind \"" + std::string(package_kind_name(kind)) +
                          "\" on this platform");
    // The download's bound also limits what the archive unpacks to.
    PLATFORM_TRY(const auto file, Installable::locate(package, kind, update.max_package));
    if (kind == PackageKind::AppImage) return install_appimage(file);

    const bool deb = kind == PackageKind::Deb;
    // The installable goes to a private file first because dpkg and rpm take a path; `tmp` lives
    // until the installer returns and then removes the file and its directory.
    PLATFORM_TRY(auto tmp, PrivateFile::create(deb ? "update.deb" : "update.rpm", file));
    if (deb) return run_installer({"dpkg", "-i", tmp.path()});
    return run_installer({"rpm", "-U", tmp.path()});
}

}  // namespace

Result<void> install(const Update& update, std::span<const std::uint8_t> package) {
    // Nothing large is held, but no allocation failure may reach the caller's main loop.
    try {
        return install_kind(update, package);
    } catch (const std::bad_alloc&) {
        return make_error("not enough memory to install the update");
    }
}

}  // namespace platform::updater
