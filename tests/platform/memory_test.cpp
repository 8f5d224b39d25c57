#include "platform/memory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

[[maybe_unused]] long residentKilobytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

// Many small blocks freed but for the last: the C library keeps their pages
// (the last block pins the heap's top) until the memory is handed back.
TEST(ReturnFreeMemory, HandsFreedSmallBlocksBackToTheSystem)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' allocator keeps its own memory";
#else
    std::vector<std::unique_ptr<char[]>> blocks;
    for (int i = 0; i < 200000; ++i) {
        blocks.push_back(std::make_unique<char[]>(500));
        blocks.back()[0] = static_cast<char>(i);
        blocks.back()[499] = static_cast<char>(i);
    }
    auto last = std::move(blocks.back());
    blocks.clear();
    blocks.shrink_to_fit();
    const long kept = residentKilobytes();
    platform::returnFreeMemory();
    const long returned = residentKilobytes();
    EXPECT_LT(returned, kept - 50 * 1024) << kept << " kB before, " << returned << " kB after";
#endif
}

} // namespace
