// file_pages.cpp: the pages of a read-only file mapping given back, and read again intact.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/content/file_pages.hpp"
#include "tests/native/support/resident_pages.hpp"
#include "tests/native/support/temp_dir.hpp"

namespace {

using content_test::page_size;
using content_test::resident_whole_pages;

// A read-only private mapping of a file of `pages` pages, each filled with its own pattern.
class MappedFile {
public:
    // The size is a whole number of pages, so every page of the mapping is backed entirely by file
    // bytes and can be counted as resident or not.
    explicit MappedFile(std::size_t pages) : size_(pages * page_size()) {
        bytes_.resize(size_);
        // Each byte is computed from its own offset, so pages hold different bytes and a page read
        // back from the wrong place fails the byte comparison.
        for (std::size_t i = 0; i < size_; ++i) bytes_[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 11);
        const auto path = dir_.fs_path() / "streams.bin";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes_.data()), std::streamsize(size_));
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) throw std::runtime_error("cannot open the mapped file");
        void* at = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
        // The mapping keeps its own reference to the file, so the descriptor can be closed as soon
        // as mmap returns.
        close(fd);
        if (at == MAP_FAILED) throw std::runtime_error("cannot map the file");
        data_ = static_cast<const std::uint8_t*>(at);
    }
    ~MappedFile() { munmap(const_cast<std::uint8_t*>(data_), size_); }
    // Copies are deleted so that only one object ever unmaps the region.
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    const std::uint8_t* data() const { return data_; }
    const std::vector<std::uint8_t>& expected() const { return bytes_; }
    // Reads every byte, as a decompressor reading its stream does.
    bool reads_intact() const { return std::memcmp(data_, bytes_.data(), size_) == 0; }

private:
    // Declared first, so it is constructed before the constructor body builds the file path inside
    // it.
    test_support::TempDir dir_;
    std::size_t size_;
    std::vector<std::uint8_t> bytes_;
    const std::uint8_t* data_ = nullptr;
};

TEST(FilePages, GivesBackTheWholePagesInsideTheRangeAndReadsThemAgainIntact) {
    const std::size_t page = page_size();
    MappedFile file(8);
    ASSERT_TRUE(file.reads_intact());
    // Reading every byte above has faulted in all eight pages, which is the starting point the
    // later counts depend on.
    ASSERT_EQ(resident_whole_pages(file.data(), 8 * page), 8u);

    // From the middle of page 1 to the middle of page 6: pages 2 to 5 lie wholly inside.
    platform::give_back_file_pages({file.data() + page + page / 2, 5 * page});
    // With a 4096-byte page, the range runs from 6144 to 26624; rounding the start up and the end
    // down gives 8192 to 24576, which is four pages.
    EXPECT_EQ(resident_whole_pages(file.data() + 2 * page, 4 * page), 0u);
    EXPECT_EQ(resident_whole_pages(file.data() + page, page), 1u) << "a page shared with bytes before the range stays";
    EXPECT_EQ(resident_whole_pages(file.data() + 6 * page, page), 1u)
        << "a page shared with bytes after the range stays";

    // Reading again faults the dropped pages back in from the file, so the bytes and the resident
    // count come back.
    EXPECT_TRUE(file.reads_intact());
    EXPECT_EQ(resident_whole_pages(file.data(), 8 * page), 8u);
}

TEST(FilePages, ARangeWithinOnePageLeavesItResident) {
    const std::size_t page = page_size();
    MappedFile file(2);
    ASSERT_TRUE(file.reads_intact());
    struct Case {
        const char* what;
        std::size_t offset;
        std::size_t size;
    };
    // None of these ranges covers a whole page, so each call must leave both pages resident.
    const Case cases[] = {
        {"nothing", 0, 0},
        {"a page but its last byte", 0, page - 1},
        {"a page but its first byte", 1, page - 1},
        {"across a page boundary, no whole page", page / 2, page},
    };
    for (const auto& c : cases) {
        platform::give_back_file_pages({file.data() + c.offset, c.size});
        EXPECT_EQ(resident_whole_pages(file.data(), 2 * page), 2u) << c.what;
    }
    EXPECT_TRUE(file.reads_intact());
}

}  // namespace
