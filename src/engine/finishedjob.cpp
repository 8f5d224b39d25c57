/*
 * Both overloads hand over to one template, so decode and encode jobs are removed and deleted the
 * same way.
 */
#include "engine/finishedjob.h"

#include "core/commands.h"
#include "engine/decode.h"
#include "engine/encode.h"

namespace {

template <class Job>
void RemoveFrom(std::set<Job*>& jobs, Job* job)
{
    // Deleting only when erase found the job means a job already removed is never deleted twice.
    if (job != nullptr && jobs.erase(job) != 0)
        delete job;
    if (jobs.empty())
        stopFlag = 0;
}

} // namespace

void FinishedJob::Remove(std::set<UUDecode*>& aUUDecodeSet, UUDecode* job)
{
    RemoveFrom(aUUDecodeSet, job);
}

void FinishedJob::Remove(std::set<UUEncode*>& aUUEncodeList, UUEncode* job)
{
    RemoveFrom(aUUEncodeList, job);
}
