// The shell's two small JSON files: where they live, read leniently and written whole.
#include "src/desktop/config_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

#include <glib.h>

#include "platform/base/fd.hpp"
#include "platform/base/regular_file.hpp"
#include "platform/base/user_dirs.hpp"

namespace tesmor {
namespace {

bool refused(int error) { return error == EACCES || error == EPERM; }

// Rewrites a regular file the program may write but not replace; a failure leaves what it leaves,
// as any write in place does.
void write_in_place(const std::filesystem::path& file, std::string_view text) {
    const platform::Fd fd(::open(file.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (!fd) return;
    if (platform::write_all(fd.get(), text) == 0) (void)::fsync(fd.get());
}

// Where a write of `path` lands: a symbolic link is followed to a regular file, or to a name
// that does not exist yet, so the link stays; anything else is replaced under its own name.
std::filesystem::path write_target(const std::filesystem::path& path) {
    std::filesystem::path current = path;
    for (int i = 0; i < kMaxConfigFileLinks; ++i) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0) return errno == ENOENT && i > 0 ? current : path;
        if (S_ISREG(st.st_mode)) return current;
        if (!S_ISLNK(st.st_mode)) return path;
        std::error_code ec;
        const auto link = std::filesystem::read_symlink(current, ec);
        if (ec) return path;
        current = link.is_absolute() ? link : current.parent_path() / link;
    }
    return path;
}

// One writer thread for the process, started with the first queued write and drained when the
// program ends.
class Writer {
public:
    ~Writer() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    void queue(const std::filesystem::path& path, std::string text) {
        {
            std::lock_guard lock(mutex_);
            queued_[path.string()] = std::move(text);
            if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
        }
        wake_.notify_all();
    }

    std::optional<std::string> queued_text(const std::filesystem::path& path) {
        std::lock_guard lock(mutex_);
        if (const auto it = queued_.find(path.string()); it != queued_.end()) return it->second;
        if (writing_ && writing_->first == path.string()) return writing_->second;
        return std::nullopt;
    }

    void wait_idle() {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return queued_.empty() && !writing_; });
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stop_ || !queued_.empty(); });
            if (queued_.empty()) return;  // stopping, and nothing left to write
            auto next = queued_.extract(queued_.begin());
            writing_.emplace(std::move(next.key()), std::move(next.mapped()));
            lock.unlock();
            try {
                write_file_whole(writing_->first, writing_->second);
            } catch (...) {
                // An allocation failure loses this write, never the thread or the program.
            }
            lock.lock();
            writing_.reset();
            if (queued_.empty()) idle_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::map<std::string, std::string> queued_;                   // path -> latest text
    std::optional<std::pair<std::string, std::string>> writing_;  // taken off the queue, not yet on disk
    bool stop_ = false;
    std::thread thread_;
};

Writer& writer() {
    static Writer instance;
    return instance;
}

}  // namespace

std::optional<std::filesystem::path> app_config_dir(std::string_view identifier) {
    auto base = platform::user_base_directory("XDG_CONFIG_HOME", ".config");
    if (!base) return std::nullopt;
    return *base / std::string(identifier);
}

std::optional<std::string> read_text_file(const std::filesystem::path& path) {
    auto text = platform::read_regular_file(path, kMaxConfigFileBytes);
    if (!text || !g_utf8_validate(text->data(), static_cast<gssize>(text->size()), nullptr)) return std::nullopt;
    return text;
}

void write_file_whole(const std::filesystem::path& path, std::string_view text) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    const std::filesystem::path target = write_target(path);
    struct stat existing {};
    const bool regular = ::lstat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
    // A file the program may not write stays as it is, as it would for a write in place. The
    // effective ids decide, as they do for open(), so root writes whatever open() lets it.
    if (regular && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return;
    std::string name = ".";
    name += target.filename().string();
    name += ".XXXXXX";
    std::string temp = (target.parent_path() / name).string();
    // The mode is taken less the umask, as for any file the user creates.
    platform::Fd fd(g_mkstemp_full(temp.data(), O_WRONLY | O_CLOEXEC, 0666));
    if (!fd) {
        // A folder the program may not write in, holding a file it may: written in place.
        if (regular && refused(errno)) write_in_place(target, text);
        return;
    }
    // A replaced file keeps its permissions.
    const bool kept_mode = !regular || ::fchmod(fd.get(), existing.st_mode & 07777) == 0;
    const bool written = kept_mode && platform::write_all(fd.get(), text) == 0 && ::fsync(fd.get()) == 0;
    const bool closed = fd.close() == 0;
    if (written && closed && std::rename(temp.c_str(), target.c_str()) == 0) return;
    // Renaming over another user's file in a sticky folder is refused where writing it is not.
    const bool rename_refused = written && closed && refused(errno);
    ::unlink(temp.c_str());
    if (regular && rename_refused) write_in_place(target, text);
}

void write_file_later(const std::filesystem::path& path, std::string text) { writer().queue(path, std::move(text)); }

std::optional<std::string> read_text_file_or_queued(const std::filesystem::path& path) {
    if (auto queued = writer().queued_text(path)) return queued;
    return read_text_file(path);
}

void wait_for_queued_writes() { writer().wait_idle(); }

}  // namespace tesmor
