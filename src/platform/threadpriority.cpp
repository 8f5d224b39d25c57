#include "platform/threadpriority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

bool setThreadPriority(ThreadPriority priority)
{
    sched_param param{};
    param.sched_priority = 0;
    const int policy = priority == ThreadPriority::idle ? SCHED_IDLE : SCHED_OTHER;
    if (pthread_setschedparam(pthread_self(), policy, &param) != 0)
        return false;
    if (priority == ThreadPriority::regular) {
        // On Linux the nice value belongs to the thread, named by its kernel id.
        const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
        if (::setpriority(PRIO_PROCESS, tid, 0) != 0)
            return false;
    }
    return true;
}

ThreadPriority currentThreadPriority()
{
    int policy = SCHED_OTHER;
    sched_param param{};
    pthread_getschedparam(pthread_self(), &policy, &param);
    return policy == SCHED_IDLE ? ThreadPriority::idle : ThreadPriority::regular;
}

} // namespace platform
