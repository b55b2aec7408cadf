// Fd closes its descriptor on every path out of its owner; write_all writes every byte or says why not.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "platform/base/fd.hpp"
#include "tests/native/support/temp_dir.hpp"

namespace {

// fcntl with F_GETFD fails with -1 for a number this process has no open descriptor on, so the
// check tells open from closed without changing the descriptor's flags.
bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

// /dev/null always opens and gives a real descriptor cheaply; O_CLOEXEC keeps it out of any child
// process.
int open_null() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

// The descriptor is checked as still open inside the scope, so the close is shown to come from the
// destructor at the scope's end and not from anything earlier.
TEST(Fd, ClosesItsDescriptorWhenItGoesAndOnlyThen) {
    const int raw = open_null();
    ASSERT_GE(raw, 0);
    {
        const platform::Fd fd(raw);
        EXPECT_TRUE(fd);
        EXPECT_EQ(fd.get(), raw);
        EXPECT_TRUE(is_open(raw));
    }
    EXPECT_FALSE(is_open(raw));
}

// A move leaves the source empty, and a move-assignment closes the descriptor the target held
// (second) before it takes over first; reset then closes first and leaves the Fd empty.
TEST(Fd, AMoveHandsTheDescriptorOverAndAnAssignmentClosesTheOldOne) {
    const int first = open_null(), second = open_null();
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    platform::Fd a(first);
    platform::Fd b(std::move(a));
    EXPECT_FALSE(a);
    EXPECT_EQ(b.get(), first);
    platform::Fd c(second);
    c = std::move(b);
    EXPECT_FALSE(is_open(second));
    EXPECT_TRUE(is_open(first));
    EXPECT_EQ(c.get(), first);
    c.reset();
    EXPECT_FALSE(is_open(first));
    EXPECT_FALSE(c);
}

// release hands back the number and gives up ownership, so the destructor at the scope's end
// leaves raw open for the second Fd to adopt.
TEST(Fd, AReleasedDescriptorStaysOpenAndAClosedOneIsClosedOnce) {
    const int raw = open_null();
    ASSERT_GE(raw, 0);
    {
        platform::Fd fd(raw);
        EXPECT_EQ(fd.release(), raw);
        EXPECT_FALSE(fd);
    }
    EXPECT_TRUE(is_open(raw));

    platform::Fd fd(raw);
    EXPECT_EQ(fd.close(), 0);
    EXPECT_FALSE(is_open(raw));
    EXPECT_FALSE(fd);
    // The number may be handed out again at once: the owner must not close it a second time.
    const int reused = open_null();
    // POSIX open hands out the lowest free number, so reused is likely to equal raw. A second
    // close on the now empty Fd must still give 0, and the reset after it must leave that number
    // open.
    EXPECT_EQ(fd.close(), 0);
    fd.reset();
    EXPECT_TRUE(is_open(reused));
    ::close(reused);
}

// The file is new, so the offset that lseek reports at its end is the file size, and that must
// equal all 1 MiB. An empty view writes nothing and still counts as success.
TEST(WriteAll, WritesEveryByteToAFile) {
    test_support::TempDir dir;
    const std::string path = dir.file("out");
    const platform::Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(fd);
    const std::string text(1 << 20, 'x');
    EXPECT_EQ(platform::write_all(fd.get(), text), 0);
    EXPECT_EQ(platform::write_all(fd.get(), std::string_view()), 0);
    EXPECT_EQ(::lseek(fd.get(), 0, SEEK_END), off_t(text.size()));
}

// SIGXFSZ is ignored first because its default action would end the process instead of letting the
// write fail. Both the limit and the handler are restored before any expectation runs. Of the 3000
// bytes, 1000 fit under the limit, so write_all must loop past that short write and report the
// EFBIG from the next one.
TEST(WriteAll, GoesOnAfterAShortWriteAndGivesTheFailureThatStopsIt) {
    // Above the file size limit a write takes what still fits and the next one fails with EFBIG.
    test_support::TempDir dir;
    const std::string path = dir.file("out");
    const platform::Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(fd);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const int failure = platform::write_all(fd.get(), std::string(3000, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(failure, EFBIG);
    EXPECT_EQ(::lseek(fd.get(), 0, SEEK_END), 1000);
}

// Writes to /dev/full fail with ENOSPC, and a descriptor opened read-only fails with EBADF.
// write_all returns these numbers instead of leaving them in errno, which keeps the EILSEQ set
// beforehand.
TEST(WriteAll, ReportsTheErrnoOfAFailedWriteAndLeavesErrnoAsItWas) {
    const platform::Fd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(full);
    const platform::Fd read_only(open_null());
    ASSERT_TRUE(read_only);
    const std::uint8_t bytes[] = {1, 2, 3};
    errno = EILSEQ;
    EXPECT_EQ(platform::write_all(full.get(), std::span<const std::uint8_t>(bytes)), ENOSPC);
    EXPECT_EQ(platform::write_all(read_only.get(), "text"), EBADF);
    EXPECT_EQ(errno, EILSEQ);
}

}  // namespace
