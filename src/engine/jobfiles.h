#pragma once

#include "engine/outputbatch.h"
#include "engine/outputclaim.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// One job's place in the output registry: the files it reads, and the
// outputs it claims before it opens them. A claim is refused while another
// job of the same batch (running, finished or not yet started) or a running
// job of any batch reads or writes the path; this job's own inputs count as
// another's, its own outputs do not (the job guards those itself).
//
// When the JobFiles goes, the job's entries pass to its batch.
class JobFiles {
public:
    // A job of `batch`, named in messages by `label` (a path that tells the
    // user which job it is); without a batch, the job is a batch of its own.
    JobFiles(std::shared_ptr<OutputBatch> batch, std::string label);
    ~JobFiles();
    JobFiles(const JobFiles&) = delete;
    JobFiles& operator=(const JobFiles&) = delete;

    const std::string& Label() const { return label_; }

    void AddInput(const std::string& path);

    // Claims every path for writing, all or none. On a refusal the result
    // is empty, and `refused` (when given) is set to the index of a path in
    // use and `otherJob` to the label of a job that uses it.
    std::vector<OutputClaim> ClaimOutputs(const std::vector<std::string>& paths, std::size_t* refused = nullptr,
                                          std::string* otherJob = nullptr);
    OutputClaim ClaimOutput(const std::string& path, std::string* otherJob = nullptr);

    // Whether a claim of the path would be refused now; for a name typed in
    // a dialog before its job claims it.
    bool InUse(const std::string& path, std::string* otherJob = nullptr) const;

    // A claim of a file this job has written: it stays in force as the
    // job's own until the job ends, then as the batch's.
    void Keep(OutputClaim&& claim);

private:
    std::shared_ptr<OutputBatch> batch_;
    const std::uint64_t job_;
    const std::string label_;
    std::mutex mutex_;
    std::vector<OutputClaim> held_;
};
