// Plays the running AppImage in the install tests: installs the package file it is given over
// $APPIMAGE (its own path), then relaunches, so the new file runs with the same arguments and
// environment.
//
//   install_helper install-and-relaunch PACKAGE_FILE [arguments passed through…]
//
// Before relaunching it leaves a descriptor open without close-on-exec and ignores SIGUSR2, so the
// test can see that relaunch() keeps both from the new program.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/app/relaunch.hpp"
#include "platform/plugins/updater/updater.hpp"

int main(int argc, char** argv) {
    if (argc < 3 || std::strcmp(argv[1], "install-and-relaunch") != 0) {
        std::fprintf(stderr, "usage: %s install-and-relaunch PACKAGE_FILE [args…]\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    const std::vector<std::uint8_t> package((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    platform::updater::Update update;
    update.version = "1.0.0";
    update.current_version = "0.15.10608";
    update.package_kind = platform::updater::running_package_kind();
    if (auto ok = platform::updater::install(update, package); !ok) {
        std::fprintf(stderr, "install failed: %s\n", ok.error().c_str());
        return 3;
    }
    if (const char* leak = std::getenv("LEAK_FILE")) {
        if (::open(leak, O_WRONLY | O_CREAT | O_APPEND, 0600) < 0) return 4;  // deliberately without O_CLOEXEC
        // Also an ignored signal, which the new run must not inherit.
        std::signal(SIGUSR2, SIG_IGN);
    }
    platform::relaunch();
}
