#pragma once

#include "engine/outputbatch.h"
#include "engine/outputclaim.h"
#include "engine/outputfile.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// One job's place in the output registry: the files it reads, and the
// outputs it claims before it opens them. A claim is refused while another
// job of the same batch (running, finished or not yet started) or a running
// job of any batch reads or writes the path, or another job of the run has
// written it; this job's own inputs count as another's, its own outputs do
// not (the job guards those itself).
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
    // Claims the names `directory` + `stem` + PartNumberText(n) for n from
    // `first` on, `count` of them, as one entry: checked and entered in
    // one step under the lock, whatever their number. On a refusal the
    // claim is empty and `refusedAt` is the first number in use.
    OutputClaim ClaimRun(const std::string& directory, const std::string& stem, std::uint32_t first,
                         std::uint32_t count, std::uint32_t* refusedAt = nullptr, std::string* otherJob = nullptr);
    // Whether a claim of the path would be refused now; for a name typed in
    // a dialog before its job claims it.
    bool InUse(const std::string& path, std::string* otherJob = nullptr) const;

    // A claim made for the job before it starts: in force as the job's own,
    // then as the batch's.
    void Hold(OutputClaim&& claim);

    // A claim of a file this job has written: it stays in force as the
    // job's own until the job ends, then for every other job of the run.
    // `identity`, when given, is that of the file written at `path`: another
    // name of it is then protected too.
    void Keep(OutputClaim&& claim, const std::string& path = {}, const FileIdentity* identity = nullptr);

    // Whether the job may write over the file of this identity (checked on
    // the open file, before it is emptied or replaced): not while another
    // job reads or writes it, nor when another job of the run wrote it.
    bool MayWrite(const FileIdentity& identity, std::string* otherJob = nullptr) const;

    // Whether the file at `path` is still the one this job's batch took as
    // its input (same identity).
    bool IsInputAsTaken(const std::string& path) const;

    // Why sources were not deleted.
    struct SourceRefusal {
        enum Reason { none, held, changed } reason = none;
        std::string path;      // the source that stopped the deletion
        std::string otherJob;  // for `held`: the label of a job that needs it
    };
    // Deletes the job's input files, all of them or none: none while another
    // job of the run still reads one (or has yet to) or writes it, and none
    // when one is no longer the file the batch took. A source that is gone
    // already is listed in `failed` with its errno, as is one whose deletion
    // fails; the others are deleted all the same.
    SourceRefusal DeleteSources(const std::vector<std::string>& paths,
                                std::vector<std::pair<std::string, int>>& failed);

private:
    std::vector<OutputClaim> ClaimKeys(std::vector<std::string>&& keys,
                                       const std::vector<std::optional<FileIdentity>>& identities,
                                       std::size_t* refused, std::string* otherJob);

    std::shared_ptr<OutputBatch> batch_;
    const std::uint64_t job_;
    const std::string label_;
    std::mutex mutex_;
    std::vector<OutputClaim> held_;
};
