#include "engine/jobsets.h"

#include "core/commands.h"
#include "engine/decode.h"
#include "engine/encode.h"
#include "platform/uibridge.h"

namespace {

template <class Job>
void Remove(std::set<Job*>& jobs, Job* job)
{
    if (job != nullptr && jobs.erase(job) != 0)
        delete job;
    if (jobs.empty())
        stopFlag = 0;
}

} // namespace

void JobSets::Finished(UUDecode* job)
{
    Remove(aUUDecodeSet, job);
}

void JobSets::Finished(UUEncode* job)
{
    Remove(aUUEncodeList, job);
}

void JobSets::StopAll()
{
    if (Empty())
        return;
    RequestDecodeStop();
    for (UUEncode* job : aUUEncodeList)
        job->RequestStop();
    // A worker waiting for a box or a dialog gets its cancel answer at once,
    // and none starts a new one.
    platform::UiBridge::Refuse();
    for (UUDecode* job : aUUDecodeSet)
        delete job;
    aUUDecodeSet.clear();
    for (UUEncode* job : aUUEncodeList)
        delete job;
    aUUEncodeList.clear();
}
