#pragma once

#include <cstddef>
#include <functional>

#include <pthread.h>

namespace platform {

// A job's worker: one joinable thread with a small stack of fixed size.
//
// A job runs a few frames deep (the job, the part loop, the codec, a message
// box handed to the user-interface thread), so the system's default stack
// (8 MiB, plus a guard page set with mprotect) is far more than it needs. All
// workers get the same small size from a pool of stacks that keeps a finished
// worker's stack, pages and guard page as they are, for the next one instead
// of mapping, protecting and unmapping one per job, or handing its pages back
// to the system for the next worker to fault in again. Sanitizer builds get a
// larger size, as their frames are several times larger.
class WorkerThread {
public:
    WorkerThread() = default;
    // Joins a worker that was not joined yet.
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Starts `body` on a new thread. Throws std::system_error when no thread
    // can be had, as std::thread does; a started thread must be joined first.
    // Joins, first, every worker whose body has returned (see join).
    void start(std::function<void()> body);
    bool joinable() const { return started; }
    // Waits until the body has returned. The thread itself is joined here,
    // or already was by a start on another thread that found it ended: a
    // worker's thread never stays unjoined for long after its body, so its
    // stack is free for the next worker.
    void join();

    // The stack size every worker gets.
    static std::size_t stackSize();

    // For the tests that keep the stack size honest: while on, each worker
    // started afterwards marks its unused stack before its body runs and
    // records, when the body returns, how deep it went. Costs a write over
    // the whole stack per worker.
    static void measureStackUse(bool on);
    // The deepest stack use recorded since measuring was turned on.
    static std::size_t deepestStackUse();

private:
    static void* threadMain(void* self);
    static void runMeasured(const std::function<void()>& body);

    std::function<void()> body;
    char* stack = nullptr;  // the low end of the thread's stack, from the pool
    bool measure = false;
    pthread_t handle{};
    bool started = false;
    bool bodyEnded = false;  // under the lock of the ended workers
};

} // namespace platform
