// Plays the running program in the install tests.
//
//   install_helper install-and-relaunch PACKAGE_FILE [arguments passed through…]
//       installs the package file over $APPIMAGE (its own path when it plays the AppImage) for
//       the running package kind, then relaunches, so the new file runs with the same arguments
//       and environment. Before relaunching it leaves a descriptor open without close-on-exec
//       and ignores SIGUSR2, so the test can see that relaunch() keeps both from the new program.
//   install_helper relaunch
//       relaunches once; the second run writes "relaunched" to $MARKER.self and ends.
//   install_helper install KIND PACKAGE_FILE
//       installs the package file for KIND and ends: 0 when installed, 3 with the installer's
//       error on standard error.
//
// A copy of this program with the new-build trailer appended plays the new build: whatever its
// arguments, it writes how it was started to $MARKER.args, .env, .fds and .sig and ends.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/app/relaunch.hpp"
#include "platform/updater/install.hpp"
#include "platform/updater/package_kind.hpp"

namespace {

constexpr std::string_view kNewBuildTrailer = "\n--new-build--\n";

std::vector<std::uint8_t> read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool is_new_build() {
    const auto self = read_file("/proc/self/exe");
    return self.size() >= kNewBuildTrailer.size() &&
           std::equal(kNewBuildTrailer.begin(), kNewBuildTrailer.end(),
                      self.end() - static_cast<std::ptrdiff_t>(kNewBuildTrailer.size()));
}

void write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

int report(int argc, char** argv) {
    const char* marker = std::getenv("MARKER");
    if (!marker) return 5;
    std::string args;
    for (int i = 1; i < argc; ++i) args += std::string("[") + argv[i] + "]\n";
    write(std::string(marker) + ".args", args);
    const char* value = std::getenv("TESMOR_TEST_VALUE");
    write(std::string(marker) + ".env", std::string(value ? value : "") + "\n");
    bool leaked = false;
    if (const char* leak = std::getenv("LEAK_FILE")) {
        std::error_code ec;
        for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", ec))
            if (std::filesystem::read_symlink(fd.path(), ec) == leak) leaked = true;
    }
    write(std::string(marker) + ".fds", leaked ? "leaked\n" : "clean\n");
    struct sigaction current {};
    ::sigaction(SIGUSR2, nullptr, &current);
    write(std::string(marker) + ".sig", current.sa_handler == SIG_IGN ? "ignored\n" : "default\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (is_new_build()) return report(argc, argv);
    if (argc == 2 && std::strcmp(argv[1], "relaunch") == 0) {
        if (std::getenv("HELPER_RELAUNCHED")) {
            const char* marker = std::getenv("MARKER");
            if (marker) write(std::string(marker) + ".self", "relaunched\n");
            return 0;
        }
        ::setenv("HELPER_RELAUNCHED", "1", 1);
        platform::relaunch();
    }
    if (argc == 4 && std::strcmp(argv[1], "install") == 0) {
        platform::updater::Update update;
        update.package_kind = platform::updater::parse_package_kind(argv[2]);
        if (auto ok = platform::updater::install(update, read_file(argv[3])); !ok) {
            std::fprintf(stderr, "install failed: %s\n", ok.error().message().c_str());
            return 3;
        }
        return 0;
    }
    if (argc < 3 || std::strcmp(argv[1], "install-and-relaunch") != 0) {
        std::fprintf(stderr,
                     "usage: %s install-and-relaunch PACKAGE_FILE [args…] | install KIND PACKAGE_FILE | relaunch\n",
                     argv[0]);
        return 2;
    }
    platform::updater::Update update;
    update.version = "1.0.0";
    update.current_version = "0.15.10608";
    update.package_kind = platform::updater::running_package_kind();
    if (auto ok = platform::updater::install(update, read_file(argv[2])); !ok) {
        std::fprintf(stderr, "install failed: %s\n", ok.error().message().c_str());
        return 3;
    }
    if (const char* leak = std::getenv("LEAK_FILE")) {
        if (::open(leak, O_WRONLY | O_CREAT | O_APPEND, 0600) < 0) return 4;  // deliberately without O_CLOEXEC
        // Also an ignored signal, which the new run must not inherit.
        std::signal(SIGUSR2, SIG_IGN);
    }
    platform::relaunch();
}
