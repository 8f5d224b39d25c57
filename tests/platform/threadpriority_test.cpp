/*
 * Tests setThreadPriority and currentThreadPriority on a worker thread. Setting idle switches that
 * thread to SCHED_IDLE, and going back to regular succeeds only where the nice limit allows it.
 * The main thread keeps regular priority throughout.
 */
#include "platform/threadpriority.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <thread>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace platform;

TEST(ThreadPriority, IdleAndBackForTheCallingThreadOnly)
{
    std::thread worker([] {
        ASSERT_TRUE(setThreadPriority(ThreadPriority::idle));
        EXPECT_EQ(currentThreadPriority(), ThreadPriority::idle);
        EXPECT_EQ(sched_getscheduler(0), SCHED_IDLE);
        // Leaving SCHED_IDLE needs RLIMIT_NICE room or privilege.
        const bool back = setThreadPriority(ThreadPriority::regular);
        rlimit limit{};
        getrlimit(RLIMIT_NICE, &limit);
        // On Linux the nice ceiling is 20 minus RLIMIT_NICE, so rlim_cur of 20 or more allows nice
        // 0; root needs no room.
        if (geteuid() == 0 || limit.rlim_cur >= 20) {
            EXPECT_TRUE(back);
            EXPECT_EQ(currentThreadPriority(), ThreadPriority::regular);
            // Given a thread id, getpriority on Linux reads that thread's nice value.
            EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid))), 0);
        } else {
            EXPECT_FALSE(back);
        }
    });
    worker.join();
    // The worker's changes must not reach the main thread.
    EXPECT_EQ(currentThreadPriority(), ThreadPriority::regular);
}
