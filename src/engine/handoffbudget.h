#pragma once

#include "engine/handedonpart.h"

#include <cstddef>
#include <sys/stat.h>

// What a batch may keep of the parts it opened while it told the dropped
// files apart, for their decode jobs, so that each part is opened once.
// What it saves: a part handed on with its bytes or its descriptor is
// neither opened again nor looked at again with fstat. What it costs: the
// bytes and the descriptors stay taken until the part's job has run, and a
// drop of many thousand files holds them all at once. Hence two budgets:
//   - bytes: small parts read whole, at most batchBytes for the batch;
//   - descriptors: the other parts kept open, at most half of the
//     descriptors still free when the batch starts, so that the jobs and
//     the batches after it still get theirs.
// A part beyond both budgets is handed on with what fstat said of it: its
// job opens it once, by its path, and checks that it is the same file.
class HandOffBudget {
public:
    static constexpr std::size_t batchBytes = 16u << 20;

    HandOffBudget(std::size_t bytes, std::size_t descriptors) : bytesLeft_(bytes), descriptorsLeft_(descriptors) {}
    // The budget of a batch starting now: batchBytes, and half of the
    // descriptors this process may still open.
    static HandOffBudget forBatch();

    // Whether a part's bytes may still be kept: the last part taken may pass
    // the budget by its own size, as the budget is only known to run out
    // once it has.
    bool takesBytes() const { return bytesLeft_ > 0; }
    bool takesDescriptor() const { return descriptorsLeft_ > 0; }
    std::size_t bytesLeft() const { return bytesLeft_; }
    std::size_t descriptorsLeft() const { return descriptorsLeft_; }

    // The part as it goes to its job, its cost taken from the budget: its
    // bytes when it was read whole, else its descriptor when it was kept
    // open, else only `status`. What the budget has no room for is let go
    // of (the descriptor closed, the bytes freed).
    HandedOnPart handOn(const struct stat& status, platform::IoBuffer bytes, platform::FileDescriptor descriptor);

    // Half of the descriptors the process may still open, counted in
    // /proc/self/fd against the soft limit; 0 when either cannot be known.
    static std::size_t halfTheFreeDescriptors();

private:
    std::size_t bytesLeft_;
    std::size_t descriptorsLeft_;
};
