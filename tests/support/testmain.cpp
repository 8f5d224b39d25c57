#include "platform/memory.h"
#include "support/guards.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // The allocator set up as the program sets it up.
    platform::setUpAllocator();
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new testing_support::WorkerStackCheck);
    return RUN_ALL_TESTS();
}
