#pragma once

#include <set>

class UUDecode;
class UUEncode;

// What becomes of a job that reported it has finished, for the main window
// and the headless host alike: it is removed from its set of running jobs and
// deleted (its destructor awaits its worker first), but only while it is in
// that set, since a job stopped and deleted at exit may still have its report
// queued; and when that set is now empty, stopFlag becomes 0. The other set
// is not looked at. A null job removes nothing and still clears the flag.
class FinishedJob {
public:
    static void Remove(std::set<UUDecode*>& aUUDecodeSet, UUDecode* job);
    static void Remove(std::set<UUEncode*>& aUUEncodeList, UUEncode* job);
};
