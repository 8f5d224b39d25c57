#pragma once

namespace platform {

enum class ThreadPriority {
    idle,     // runs only when nothing else wants the processor (SCHED_IDLE)
    regular,  // the normal time-sharing class at nice 0 (SCHED_OTHER)
};

// Sets the scheduling class of the calling thread only. Returns false when
// the system refuses: an unprivileged thread may leave SCHED_IDLE only when
// its RLIMIT_NICE allows nice 0, so going back to regular can fail; the
// thread then keeps running at idle priority, which delays it but loses
// nothing.
bool setThreadPriority(ThreadPriority priority);

// The calling thread's class as the system reports it.
ThreadPriority currentThreadPriority();

} // namespace platform
