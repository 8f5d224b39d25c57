#pragma once

#include "engine/outputclaim.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// The registry entries of one batch. The batch and each of its jobs hold
// it; a job that ends hands its entries over, and they stay in force for the
// other jobs of the batch until the last holder lets go. To jobs of other
// batches a finished job's entries are free.
class OutputBatch {
public:
    static std::shared_ptr<OutputBatch> Start();

    OutputBatch(const OutputBatch&) = delete;
    OutputBatch& operator=(const OutputBatch&) = delete;

    std::uint64_t Id() const { return id_; }

private:
    friend class JobFiles;
    explicit OutputBatch(std::uint64_t id) : id_(id) {}
    void Keep(std::vector<OutputClaim>&& claims);

    const std::uint64_t id_;
    std::mutex mutex_;
    std::vector<OutputClaim> kept_;
};
