#include "platform/workerthread.h"
#include "platform/memory.h"
#include "support/sanitized.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

using platform::WorkerThread;
using testing_support::sanitized;

namespace {

struct Stack {
    void* low = nullptr;
    std::size_t size = 0;
};

Stack callingThreadStack()
{
    Stack stack;
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        pthread_attr_getstack(&attributes, &stack.low, &stack.size);
        pthread_attr_destroy(&attributes);
    }
    return stack;
}

} // namespace

TEST(WorkerThread, RunsItsBodyOnceOnAThreadOfTheFixedStackSizeAndJoins)
{
    WorkerThread worker;
    EXPECT_FALSE(worker.joinable());
    std::atomic<int> runs{0};
    Stack stack;
    pthread_t self{};
    worker.start([&] {
        ++runs;
        stack = callingThreadStack();
        self = pthread_self();
    });
    EXPECT_TRUE(worker.joinable());
    worker.join();
    EXPECT_FALSE(worker.joinable());
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(pthread_equal(self, pthread_self()));
    EXPECT_GE(stack.size, WorkerThread::stackSize());
    EXPECT_LT(stack.size, WorkerThread::stackSize() + 64 * 1024);
    // A second join, and the destructor's, do nothing.
    worker.join();
}

TEST(WorkerThread, DestructorJoinsAndAWorkerCanStartAgainOnceJoined)
{
    std::atomic<int> runs{0};
    {
        WorkerThread worker;
        worker.start([&] { ++runs; });
        EXPECT_THROW(worker.start([&] { ++runs; }), std::system_error);
        worker.join();
        worker.start([&] { ++runs; });
    }
    EXPECT_EQ(runs, 2);
}

// The reason for the fixed size and the early joins: a worker's stack is
// kept by the C library once its thread is joined and handed to the next
// worker, so a run of short jobs maps no stack per job, whether each job is
// joined before the next starts or all of them only at the end (as a batch's
// jobs are).
TEST(WorkerThread, NextWorkerReusesAnEndedWorkersStack)
{
#if !defined(__GLIBC__)
    GTEST_SKIP() << "stack caching is the GNU C library's";
#endif
    for (const bool joinEach : {true, false}) {
        std::vector<std::unique_ptr<WorkerThread>> workers;
        std::vector<void*> stacks;
        for (int i = 0; i < 20; ++i) {
            workers.push_back(std::make_unique<WorkerThread>());
            std::atomic<void*> low{nullptr};
            std::atomic<pid_t> thread{0};
            workers.back()->start([&low, &thread] {
                low = callingThreadStack().low;
                thread = ::gettid();
            });
            if (joinEach) {
                workers.back()->join();
            } else {
                // The body's end is handed over a moment after its last
                // statement, before its thread ends: wait for that end.
                while (thread.load() == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                const std::string task = "/proc/self/task/" + std::to_string(thread.load());
                while (::access(task.c_str(), F_OK) == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            stacks.push_back(low.load());
        }
        workers.clear();
        int reused = 0;
        for (std::size_t i = 1; i < stacks.size(); ++i)
            reused += stacks[i] == stacks[i - 1] ? 1 : 0;
        EXPECT_GE(reused, 15) << (joinEach ? "joined one by one" : "joined at the end");
    }
}

TEST(WorkerThread, MeasuresTheDeepestStackUse)
{
    WorkerThread::measureStackUse(true);
    {
        WorkerThread worker;
        worker.start([] {
            // 48 KiB in use at once, which the compiler cannot leave out.
            volatile char block[48 * 1024];
            for (std::size_t i = 0; i < sizeof block; i += 512)
                block[i] = 1;
        });
    }
    const std::size_t deepest = WorkerThread::deepestStackUse();
    WorkerThread::measureStackUse(true);  // the suite's own check starts over
    EXPECT_GE(deepest, 48u * 1024);
    EXPECT_LT(deepest, WorkerThread::stackSize());
}

// Many workers that allocate at the same time share the arenas that the
// allocator's set-up at start-up caps, instead of making one each.
TEST(WorkerThread, WorkersShareAFewMallocArenas)
{
#if !defined(__GLIBC__)
    GTEST_SKIP() << "arenas are the GNU C library's";
#else
    if (sanitized())
        GTEST_SKIP() << "the sanitizers bring an allocator of their own";
    // As main does (the test program's own main has done it already).
    platform::setUpAllocator();
    std::atomic<int> waiting{16};
    std::vector<std::unique_ptr<WorkerThread>> workers;
    for (int i = 0; i < 16; ++i) {
        workers.push_back(std::make_unique<WorkerThread>());
        workers.back()->start([&waiting] {
            std::unique_ptr<char[]> block(new char[1000]);
            block[0] = 1;
            --waiting;
            // All hold a block at once, so none could take another's arena
            // for lack of contention.
            while (waiting.load() > 0) {
            }
        });
    }
    workers.clear();
    char* text = nullptr;
    std::size_t length = 0;
    FILE* report = open_memstream(&text, &length);
    ASSERT_NE(report, nullptr);
    malloc_info(0, report);
    std::fclose(report);
    int heaps = 0;
    for (const char* at = text; (at = std::strstr(at, "<heap nr=")) != nullptr; ++at)
        ++heaps;
    std::free(text);
    EXPECT_GE(heaps, 1);
    EXPECT_LE(heaps, 2);
#endif
}
