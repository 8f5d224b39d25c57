#pragma once

#include <cstddef>
#include <set>

class UUDecode;
class UUEncode;

// The running jobs of one host: the batches add to the two sets, a job's
// finish report takes it out of its set (the finished-job rule), and exit
// stops, joins and deletes whatever still runs.
class JobSets {
public:
    JobSets() = default;
    JobSets(const JobSets&) = delete;
    JobSets& operator=(const JobSets&) = delete;

    // A job that reported it has finished.
    void Finished(UUDecode* job);
    void Finished(UUEncode* job);
    bool Empty() const { return aUUDecodeSet.empty() && aUUEncodeList.empty(); }
    // At exit: stops every job (decode jobs through stopFlag, encode jobs
    // through their own flag), refuses the workers' further dialogs and
    // boxes, then joins and deletes every job.
    void StopAll();

    std::set<UUDecode*> aUUDecodeSet;
    std::set<UUEncode*> aUUEncodeList;
};
