#include "support/guards.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new testing_support::WorkerStackCheck);
    return RUN_ALL_TESTS();
}
