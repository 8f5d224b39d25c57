#include "platform/threadpriority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

namespace platform {

bool setThreadPriority(ThreadPriority priority)
{
    sched_param param{};
    param.sched_priority = 0;
    const int policy = priority == ThreadPriority::idle ? SCHED_IDLE : SCHED_OTHER;
    if (pthread_setschedparam(pthread_self(), policy, &param) != 0)
        return false;
    if (priority == ThreadPriority::regular) {
        // On Linux the nice value belongs to the thread, and PRIO_PROCESS
        // with 0 names the calling thread itself, without asking its id.
        if (::setpriority(PRIO_PROCESS, 0, 0) != 0)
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
