#pragma once

#include <cstddef>
#include <set>

class UUDecode;
class UUEncode;

namespace platform { class UiBridge; }

// The running jobs of one host: the batches add to the two sets, a job's
// finish report takes it out of its set (the finished-job rule), and exit
// stops, joins and deletes whatever still runs.
class JobSets {
public:
    // While it lives, a program that ends through exit() (as Qt ends it
    // when the display goes away) first stops, joins and deletes its jobs.
    // `bridge` carries the workers' questions, refused at exit; none when
    // the host answers them itself.
    explicit JobSets(platform::UiBridge* bridge = nullptr);
    ~JobSets();
    JobSets(const JobSets&) = delete;
    JobSets& operator=(const JobSets&) = delete;

    // What becomes of a job that reported it has finished, for the main
    // window and the headless host alike: it is removed from its set and
    // deleted (its destructor awaits its worker first), but only while it is
    // in that set, since a job stopped and deleted at exit may still have its
    // report queued; and when that set is now empty, stopFlag becomes 0. The
    // other set is not looked at. A null job removes nothing and still clears
    // the flag.
    void finished(UUDecode* job);
    void finished(UUEncode* job);
    bool empty() const { return aUUDecodeSet.empty() && aUUEncodeList.empty(); }
    // At exit: stops every job (decode jobs through a stop request, encode jobs
    // through their own flag), refuses the workers' further dialogs and
    // boxes, then joins and deletes every job.
    void stopAll();

    std::set<UUDecode*> aUUDecodeSet;
    std::set<UUEncode*> aUUEncodeList;

private:
    platform::UiBridge* bridge;
};
