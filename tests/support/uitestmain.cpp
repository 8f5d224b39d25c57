#include <QApplication>
#include "platform/memory.h"
#include "widgets/altkeyfilter.h"
#include "support/guards.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    // The allocator set up as the program sets it up.
    platform::setUpAllocator();
    // Widget tests never need a real display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    // The keys reach the widgets as they do in the program.
    platform::AltKeyFilter::install();
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new testing_support::WorkerStackCheck);
    return RUN_ALL_TESTS();
}
