#pragma once
// Standard error of the test process sent into a pipe while it lives, and what was written to it.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>

namespace test_support {

class CapturedStderr {
public:
    CapturedStderr() {
        int fds[2];
        if (::pipe(fds) != 0) throw std::runtime_error("cannot make a pipe for standard error");
        std::fflush(stderr);
        read_end_ = fds[0];
        saved_ = ::dup(STDERR_FILENO);
        ::dup2(fds[1], STDERR_FILENO);
        ::close(fds[1]);
        // Drained while the writers run: a full pipe would block them.
        reader_ = std::thread([this] {
            char buf[65536];
            ssize_t n;
            while ((n = ::read(read_end_, buf, sizeof buf)) != 0) {
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) break;
                text_.append(buf, std::size_t(n));
            }
        });
    }
    CapturedStderr(const CapturedStderr&) = delete;
    CapturedStderr& operator=(const CapturedStderr&) = delete;
    ~CapturedStderr() { finish(); }

    // Gives standard error back and everything written meanwhile; later calls give the same.
    std::string finish() {
        if (saved_ < 0) return text_;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);  // the last write end closes: the reader sees the end
        ::close(saved_);
        saved_ = -1;
        reader_.join();
        ::close(read_end_);
        return text_;
    }

private:
    int read_end_ = -1;
    int saved_ = -1;
    std::thread reader_;
    std::string text_;
};

}  // namespace test_support
