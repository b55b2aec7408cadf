// Replacing the running process with a new run of the installed program, for App::restart.

#include "platform/app/relaunch.hpp"

#include <dirent.h>
#include <pthread.h>
#include <signal.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/appimage.hpp"
#include "platform/base/command_line.hpp"
#include "platform/base/log.hpp"
#include "platform/base/result.hpp"

extern char** environ;

namespace platform {

namespace {

Result<std::string> executable_path() {
    // Only the program inside that image's mount restarts into $APPIMAGE: one started from
    // another program's AppImage inherits the variable.
    if (auto appimage = running_appimage()) return *appimage;
    std::string path(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n < 0) return make_error(std::strerror(errno));
    if (n == 0) return make_error("it is empty");
    path.resize(static_cast<std::size_t>(n));
    constexpr std::string_view kDeleted = " (deleted)";
    if (path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
    return path;
}

// The new program must not inherit sockets, pipes or files of this run.
void close_descriptors_on_exec() {
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) == 0) return;
#endif
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) {
        for (int fd = 3; fd < 65536; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        return;
    }
    const int own = ::dirfd(dir);
    while (dirent* e = ::readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(e->d_name, &end, 10);
        if (end == e->d_name || *end != '\0' || fd < 3 || fd == own) continue;
        ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    }
    ::closedir(dir);
}

}  // namespace

void relaunch() {
    const auto found = executable_path();
    if (!found) {
        log_line({"relaunch failed: the running program's path is unknown: ", found.error().message()});
        std::_Exit(127);
    }
    const std::string& program = *found;
    std::vector<std::string> args = own_command_line();
    if (args.empty()) args.push_back(program);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::fflush(nullptr);
    close_descriptors_on_exec();
    // Blocked and ignored signals survive exec; the new run starts with neither.
    sigset_t none;
    sigemptyset(&none);
    pthread_sigmask(SIG_SETMASK, &none, nullptr);
    for (int sig = 1; sig < NSIG; ++sig)
        if (sig != SIGKILL && sig != SIGSTOP) std::signal(sig, SIG_DFL);
    ::execve(program.c_str(), argv.data(), environ);
    const int err = errno;
    log_line({"relaunch failed: cannot execute ", program, ": ", std::strerror(err)});
    std::_Exit(127);
}

}  // namespace platform
