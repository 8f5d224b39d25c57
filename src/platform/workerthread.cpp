#include "platform/workerthread.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KESTAL_SANITIZED_STACKS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KESTAL_SANITIZED_STACKS 1
#endif

namespace platform {

namespace {

// The deepest job of the tests (decode, encode, their questions and boxes)
// used about 16 KiB of stack in an optimised build, 20 KiB under
// AddressSanitizer and 800 KiB under ThreadSanitizer, whose runtime keeps
// large frames of its own on each thread. The test programs fail when a
// worker passes half of its size.
#if defined(KESTAL_SANITIZED_STACKS)
constexpr std::size_t workerStackSize = 2u << 20;
#else
constexpr std::size_t workerStackSize = 256u << 10;
#endif

// The workers' stacks, mapped by us and kept for the next worker once a
// worker's thread is joined. The C library keeps the stacks it maps too, but
// it hands the pages of an ending thread's stack back to the system
// (madvise) each time, and the next worker takes a page fault for every one
// of them it touches again; a stack of our own it leaves alone. A guard page
// below each stack stops an overflow. Never destroyed, as exit() may reach a
// worker's end after static objects are gone.
class StackPool {
public:
    // The low end of a stack of workerStackSize bytes; null when no memory
    // can be mapped.
    char* take()
    {
        {
            std::lock_guard lock(mutex_);
            if (!free_.empty()) {
                char* stack = free_.back();
                free_.pop_back();
                return stack;
            }
        }
        const std::size_t guard = guardSize();
        void* mapped = ::mmap(nullptr, guard + workerStackSize, PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        if (mapped == MAP_FAILED)
            return nullptr;
        char* base = static_cast<char*>(mapped);
        if (::mprotect(base, guard, PROT_NONE) != 0) {
            ::munmap(base, guard + workerStackSize);
            return nullptr;
        }
        return base + guard;
    }

    // A stack whose thread has been joined. A burst of many workers at once
    // leaves only a few stacks mapped afterwards.
    void give(char* stack)
    {
        {
            std::lock_guard lock(mutex_);
            if (free_.size() < kept) {
                free_.push_back(stack);
                return;
            }
        }
        const std::size_t guard = guardSize();
        ::munmap(stack - guard, guard + workerStackSize);
    }

private:
    static constexpr std::size_t kept = 64;

    static std::size_t guardSize()
    {
        static const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        return page;
    }

    std::mutex mutex_;
    std::vector<char*> free_;
};

StackPool& stacks = *new StackPool;

// The workers whose body has returned and that nobody has joined yet. A
// batch starts its jobs on one thread while the first of them already end;
// their jobs are deleted (and joined) only once the batch is over. Until a
// thread is joined its stack cannot be given to another, so each start joins
// these first: a batch of thousands of short jobs then runs on a few stacks
// handed from one worker to the next. Never destroyed, as exit() may reach a
// worker's end after static objects are gone.
struct Ended {
    pthread_t handle;
    char* stack;
};
std::mutex& endedMutex = *new std::mutex;
std::condition_variable& endedChanged = *new std::condition_variable;
std::vector<Ended>& ended = *new std::vector<Ended>;

void joinEnded()
{
    std::vector<Ended> threads;
    {
        std::lock_guard lock(endedMutex);
        threads.swap(ended);
    }
    // Once joined, the thread has left its stack for good.
    for (const Ended& thread : threads) {
        ::pthread_join(thread.handle, nullptr);
        stacks.give(thread.stack);
    }
}

std::atomic<bool> measuring{false};
std::atomic<std::size_t> deepest{0};

constexpr unsigned char stackMark = 0xA5;
// Left alone at the low end (the guard page may be counted in the stack)
// and just below the running frame (the mark loop's own frame).
constexpr std::size_t lowMargin = 8192;
constexpr std::size_t frameMargin = 1024;

struct StackBounds {
    char* low = nullptr;
    char* high = nullptr;
};

StackBounds currentStack()
{
    StackBounds bounds;
    pthread_attr_t attributes;
    if (::pthread_getattr_np(::pthread_self(), &attributes) != 0)
        return bounds;
    void* address = nullptr;
    std::size_t size = 0;
    if (::pthread_attr_getstack(&attributes, &address, &size) == 0) {
        bounds.low = static_cast<char*>(address);
        bounds.high = bounds.low + size;
    }
    ::pthread_attr_destroy(&attributes);
    return bounds;
}

// The unused stack is not the program's memory as the sanitizers see it.
#if defined(__clang__) || defined(__GNUC__)
__attribute__((no_sanitize("address", "thread"), noinline))
#endif
void markUnused(char* from, char* to)
{
    for (volatile char* byte = from; byte < to; ++byte)
        *byte = static_cast<char>(stackMark);
}

#if defined(__clang__) || defined(__GNUC__)
__attribute__((no_sanitize("address", "thread"), noinline))
#endif
std::size_t usedAbove(char* from, char* high)
{
    const volatile char* byte = from;
    while (byte < high && static_cast<unsigned char>(*byte) == stackMark)
        ++byte;
    return static_cast<std::size_t>(high - const_cast<const char*>(byte));
}

} // namespace

void WorkerThread::measureStackUse(bool on)
{
    deepest = 0;
    measuring = on;
}

std::size_t WorkerThread::deepestStackUse()
{
    return deepest.load();
}

WorkerThread::~WorkerThread()
{
    join();
}

std::size_t WorkerThread::stackSize()
{
    return workerStackSize;
}

void WorkerThread::start(std::function<void()> work)
{
    if (started)
        throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur),
                                "worker already started");
    joinEnded();
    body = std::move(work);
    measure = measuring.load();
    stack = stacks.take();
    int error = stack == nullptr ? EAGAIN : 0;
    pthread_attr_t attributes;
    if (error == 0)
        error = ::pthread_attr_init(&attributes);
    if (error == 0) {
        error = ::pthread_attr_setstack(&attributes, stack, workerStackSize);
        if (error == 0)
            error = ::pthread_create(&handle, &attributes, &WorkerThread::threadMain, this);
        ::pthread_attr_destroy(&attributes);
    }
    if (error != 0) {
        if (stack != nullptr)
            stacks.give(stack);
        stack = nullptr;
        body = nullptr;
        throw std::system_error(error, std::generic_category(), "cannot start a worker thread");
    }
    started = true;
}

void WorkerThread::join()
{
    if (!started)
        return;
    {
        std::unique_lock lock(endedMutex);
        endedChanged.wait(lock, [this] { return bodyEnded; });
    }
    // This worker's thread is among them, unless another thread's start
    // already took it, and then it has left its body behind for good.
    joinEnded();
    started = false;
    bodyEnded = false;
    body = nullptr;
    stack = nullptr;
}

void* WorkerThread::threadMain(void* self)
{
    auto* worker = static_cast<WorkerThread*>(self);
    if (worker->measure)
        runMeasured(worker->body);
    else
        worker->body();
    {
        std::lock_guard lock(endedMutex);
        ended.push_back({::pthread_self(), worker->stack});
        worker->bodyEnded = true;
    }
    // From here on the worker may be gone: only what is global is touched.
    endedChanged.notify_all();
    return nullptr;
}

void WorkerThread::runMeasured(const std::function<void()>& body)
{
    const StackBounds stack = currentStack();
    char* const frame = static_cast<char*>(__builtin_frame_address(0));
    const bool known = stack.low != nullptr && stack.low + lowMargin + frameMargin < frame && frame < stack.high;
    if (known)
        markUnused(stack.low + lowMargin, frame - frameMargin);
    body();
    if (known) {
        const std::size_t used = usedAbove(stack.low + lowMargin, stack.high);
        std::size_t seen = deepest.load();
        while (used > seen && !deepest.compare_exchange_weak(seen, used)) {
        }
    }
}

} // namespace platform
