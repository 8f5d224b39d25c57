#include "engine/handoffbudget.h"

#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

using testing_support::TempDir;

namespace {

struct stat statusOf(const std::string& path)
{
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    return status;
}

// Each part offers what classification had of it; the budget keeps what it
// has room for, in the order the parts come, and hands the rest on with
// their status alone.
TEST(HandOffBudget, RunsOutOfBytesAndOfDescriptors)
{
    TempDir dir;
    const std::string path = dir.write("part", "M!\n");
    const struct stat status = statusOf(path);
    enum Kept { bytes, descriptor, statusOnly };
    struct Offer {
        std::size_t bytes;  // 0: none read whole
        bool open;
        Kept kept;
        std::size_t bytesLeft;
        std::size_t descriptorsLeft;
    };
    const std::vector<Offer> offers{
        {60, false, bytes, 40, 2},
        // The last part taken may pass the budget by its own size.
        {60, false, bytes, 0, 2},
        {60, false, statusOnly, 0, 2},
        {0, true, descriptor, 0, 1},
        {0, true, descriptor, 0, 0},
        {0, true, statusOnly, 0, 0},
        {0, false, statusOnly, 0, 0},
    };
    HandOffBudget budget(100, 2);
    for (std::size_t i = 0; i < offers.size(); ++i) {
        const Offer& offer = offers[i];
        int error = 0;
        platform::FileDescriptor fd = offer.open ? platform::FileDescriptor::open(path, O_RDONLY, 0, error)
                                                 : platform::FileDescriptor();
        const int number = fd.get();
        HandedOnPart part = budget.handOn(status, platform::IoBuffer(offer.bytes), std::move(fd));
        EXPECT_EQ(part.holdsBytes(), offer.kept == bytes) << "offer " << i;
        EXPECT_EQ(part.holdsDescriptor(), offer.kept == descriptor) << "offer " << i;
        EXPECT_EQ(part.status().st_ino, status.st_ino) << "offer " << i;
        EXPECT_EQ(budget.bytesLeft(), offer.bytesLeft) << "offer " << i;
        EXPECT_EQ(budget.descriptorsLeft(), offer.descriptorsLeft) << "offer " << i;
        EXPECT_EQ(budget.takesBytes(), offer.bytesLeft > 0) << "offer " << i;
        EXPECT_EQ(budget.takesDescriptor(), offer.descriptorsLeft > 0) << "offer " << i;
        // A descriptor the budget has no room for is closed at once.
        if (offer.open && offer.kept != descriptor) {
            EXPECT_EQ(::fcntl(number, F_GETFD), -1) << "offer " << i;
        }
    }
}

// Half of what the process may still open: descriptors opened meanwhile
// (by an earlier batch, say) leave less, down to nothing.
TEST(HandOffBudget, TakesHalfTheDescriptorsStillFree)
{
    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    struct Restore {
        rlimit limit;
        ~Restore() { ::setrlimit(RLIMIT_NOFILE, &limit); }
    } restore{saved};
    std::vector<platform::FileDescriptor> held;
    const auto openOne = [&held] {
        int error = 0;
        held.push_back(platform::FileDescriptor::open("/dev/null", O_RDONLY, 0, error));
        ASSERT_TRUE(held.back().isOpen());
    };
    // The highest descriptor open now, so that the lowered limit leaves
    // every one of them valid.
    openOne();
    rlimit lowered = saved;
    lowered.rlim_cur = static_cast<rlim_t>(held.back().get()) + 21;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    const std::size_t first = HandOffBudget::halfTheFreeDescriptors();
    EXPECT_GT(first, 0u);
    EXPECT_LE(first, 10u);
    for (int i = 0; i < 4; ++i)
        openOne();
    EXPECT_EQ(HandOffBudget::halfTheFreeDescriptors(), first - 2);
    // Every descriptor the limit allows taken.
    for (int i = 0; i < 40; ++i) {
        int error = 0;
        platform::FileDescriptor more = platform::FileDescriptor::open("/dev/null", O_RDONLY, 0, error);
        if (!more.isOpen())
            break;
        held.push_back(std::move(more));
    }
    EXPECT_EQ(HandOffBudget::halfTheFreeDescriptors(), 0u);
    EXPECT_FALSE(HandOffBudget::forBatch().takesDescriptor());
    EXPECT_EQ(HandOffBudget::forBatch().bytesLeft(), HandOffBudget::batchBytes);
}

} // namespace
