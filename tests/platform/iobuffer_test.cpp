#include "platform/iobuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Whether this system makes the pages of a mapping on request; where it does
// not, a large buffer's pages come at the first touch, as any memory's do.
bool makesPagesOnRequest()
{
#ifdef MADV_POPULATE_WRITE
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    void* probe = ::mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (probe == MAP_FAILED)
        return false;
    const bool made = ::madvise(probe, page, MADV_POPULATE_WRITE) == 0;
    ::munmap(probe, page);
    return made;
#else
    return false;
#endif
}

// The pages of [data, data + size) that are in memory now.
std::size_t residentPages(const char* data, std::size_t size)
{
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(data) / page * page;
    const std::size_t length = reinterpret_cast<std::uintptr_t>(data) + size - start;
    std::vector<unsigned char> resident((length + page - 1) / page);
    if (::mincore(reinterpret_cast<void*>(start), length, resident.data()) != 0)
        return 0;
    std::size_t count = 0;
    for (const unsigned char flags : resident)
        count += flags & 1u;
    return count;
}

// Small buffers from the heap, large ones mappings of their own, at the
// sizes the readers and the decode block ask for: every byte can be written
// and read back, and the buffer is exactly as large as asked.
TEST(IoBuffer, HoldsEveryByteOfEachSize)
{
    const std::size_t mapped = platform::IoBuffer::mappedSize;
    for (const std::size_t size : {std::size_t{1}, std::size_t{4096}, mapped - 1, mapped, mapped + 720,
                                   3 * mapped + 5}) {
        SCOPED_TRACE(size);
        platform::IoBuffer buffer(size);
        ASSERT_EQ(buffer.size(), size);
        ASSERT_NE(buffer.data(), nullptr);
        for (std::size_t i = 0; i < size; ++i)
            buffer.data()[i] = static_cast<char>(i * 7 + 3);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < size; ++i)
            wrong += buffer.bytes()[i] != static_cast<unsigned char>(i * 7 + 3);
        EXPECT_EQ(wrong, 0u);
    }
}

// The point of a large buffer: its pages are there before the first read
// fills it, not made one fault at a time.
TEST(IoBuffer, LargeBufferHasItsPagesAtOnce)
{
    if (!makesPagesOnRequest())
        GTEST_SKIP() << "this system makes pages only at their first touch";
    const std::size_t size = platform::IoBuffer::mappedSize + 720;
    const platform::IoBuffer buffer(size);
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    EXPECT_EQ(residentPages(buffer.data(), size), (size + page - 1) / page);
}

TEST(IoBuffer, MovesAndGivesBack)
{
    platform::IoBuffer buffer(platform::IoBuffer::mappedSize);
    buffer.data()[0] = 'x';
    platform::IoBuffer moved(std::move(buffer));
    EXPECT_TRUE(buffer.empty());
    EXPECT_EQ(moved.data()[0], 'x');
    platform::IoBuffer assigned(16);
    assigned = std::move(moved);
    EXPECT_TRUE(moved.empty());
    EXPECT_EQ(assigned.size(), platform::IoBuffer::mappedSize);
    EXPECT_EQ(assigned.data()[0], 'x');
    assigned.allocate(10);
    EXPECT_EQ(assigned.size(), 10u);
    assigned.release();
    EXPECT_TRUE(assigned.empty());
    EXPECT_EQ(assigned.data(), nullptr);
}

} // namespace
