#include "engine/jobsets.h"

#include "core/commands.h"
#include "engine/decode.h"
#include "engine/encode.h"
#include "platform/uibridge.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace {

// The job sets alive now; never destroyed, since exit() may reach them after
// static objects are gone.
std::mutex& liveMutex = *new std::mutex;
std::set<JobSets*>& live = *new std::set<JobSets*>;
// Set once the program ends through exit(): the windows may be going
// already, so an open question is answered where it stands.
std::atomic<bool> exiting{false};

void stopLiveJobs()
{
    exiting = true;
    std::set<JobSets*> sets;
    {
        std::lock_guard lock(liveMutex);
        sets = live;
    }
    for (JobSets* jobs : sets)
        jobs->stopAll();
}

template <class Job>
void remove(std::set<Job*>& jobs, Job* job)
{
    if (job != nullptr && jobs.erase(job) != 0)
        delete job;
    if (jobs.empty())
        stopFlag = 0;
}

} // namespace

JobSets::JobSets(platform::UiBridge* bridge)
    : bridge(bridge)
{
    static const bool atExit = std::atexit(stopLiveJobs) == 0;
    (void)atExit;
    std::lock_guard lock(liveMutex);
    live.insert(this);
}

JobSets::~JobSets()
{
    std::lock_guard lock(liveMutex);
    live.erase(this);
}

void JobSets::finished(UUDecode* job)
{
    remove(aUUDecodeSet, job);
}

void JobSets::finished(UUEncode* job)
{
    remove(aUUEncodeList, job);
}

void JobSets::stopAll()
{
    if (empty())
        return;
    requestDecodeStop();
    for (UUEncode* job : aUUEncodeList)
        job->requestStop();
    // A worker waiting for a box or a dialog gets its cancel answer at once,
    // and none starts a new one.
    if (bridge != nullptr) {
        if (exiting)
            bridge->refuseAtExit();
        else
            bridge->refuse();
    }
    for (UUDecode* job : aUUDecodeSet)
        delete job;
    aUUDecodeSet.clear();
    for (UUEncode* job : aUUEncodeList)
        delete job;
    aUUEncodeList.clear();
}
