#pragma once

#include "engine/outputfile.h"
#include "engine/outputregistry.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unordered_map>
#include <utility>
#include <vector>

// One job's place in the registry (outputregistry.h): the files it reads,
// and the outputs it claims, opens and keeps. A claim is refused while
// another job that is queued or running reads or writes the file, or a
// finished job of the same batch did; this job's own inputs count as
// another's, its own outputs do not. Messages name only a job that is queued
// or running: the label given for a finished job of the batch is empty.
//
// When the job ends (finish, or the JobFiles goes) its entries pass to its
// batch: for jobs of other batches its files are ordinary files from then on.
class JobFiles {
public:
    // A job of `batch`, named in messages by `label` (a path that tells the
    // user which job it is); without a batch, the job is a batch of its own.
    JobFiles(std::shared_ptr<OutputBatch> batch, std::string label);
    ~JobFiles();
    JobFiles(const JobFiles&) = delete;
    JobFiles& operator=(const JobFiles&) = delete;

    // The job has ended, or will never run (its group was refused or
    // skipped): its entries pass to the batch at once, so no other batch's
    // job is kept from its files and no message names it. Not called while
    // the job's worker may still use its files.
    void finish();

    // The inputs.

    // Room for `count` inputs about to be added, in the job and in the
    // registry: a group of thousands of parts enters them without growing
    // its tables again and again.
    void reserveInputs(std::size_t count);
    void addInput(const std::string& path);
    // The same, with what fstat said of the file open for reading: its
    // identity, size and modification time, taken without another look.
    void addInput(const std::string& path, const struct stat& opened);
    // Whether the file at `path` is still the one this job's batch took as
    // its input (same identity, size and modification time).
    bool isInputAsTaken(const std::string& path) const;
    // The same for the input open now, from what fstat says of it.
    bool isInputAsTaken(const std::string& path, const struct stat& opened) const;
    // The bytes of the job's inputs, as their batch took them.
    std::uint64_t inputBytes() const;

    // Whose a file is.
    using Holder = OutputRegistry::Holder;
    // One look at a name an output may take: its key, for which the
    // directory is looked at once (one stat), and what stands under it, for
    // which the name is looked at once (lstat) and a link followed with one
    // stat more. A caller that chooses a name takes the look once and hands
    // it to whoHolds and claimOutput, and that claim to openOutput.
    struct NameLook {
        std::string path;
        std::string key;
        std::optional<FileIdentity> named;     // the name itself
        std::optional<FileIdentity> followed;  // where it leads, links followed
        mode_t mode = 0;                       // of where it leads; 0 when nowhere
    };
    NameLook lookAt(const std::string& path) const;
    // Whose the file the look found is, for the job's messages: one of this
    // job's inputs, one of the files it wrote, another job's (its label in
    // `otherJob`), or nobody's.
    Holder whoHolds(const NameLook& look, std::string* otherJob = nullptr) const;
    // Whether a claim of the path would be refused now; for a name typed in
    // a dialog before its job claims it.
    bool inUse(const std::string& path, std::string* otherJob = nullptr) const;

    // Claims.

    // Claims every path for writing, all or none. On a refusal the result
    // is empty, and `refused` (when given) is set to the index of a path in
    // use and `otherJob` to the label of a job that uses it.
    std::vector<OutputClaim> claimOutputs(const std::vector<std::string>& paths, std::size_t* refused = nullptr,
                                          std::string* otherJob = nullptr);
    OutputClaim claimOutput(const std::string& path, std::string* otherJob = nullptr);
    OutputClaim claimOutput(const NameLook& look, std::string* otherJob = nullptr);
    // Claims the names `directory` + `stem` + partNumberText(n) for n from
    // `first` on, `count` of them, as one entry: checked and entered in
    // one step under the lock, whatever their number. On a refusal the
    // claim is empty and `refusedAt` is the first number in use.
    OutputClaim claimRun(const std::string& directory, const std::string& stem, std::uint32_t first,
                         std::uint32_t count, std::uint32_t* refusedAt = nullptr, std::string* otherJob = nullptr);
    // The batch's claim of a job's output, made just before the job starts
    // (no question in between): the directory is resolved once for the
    // batch, not looked at for each job, as the job's own openOutput looks
    // at it again before anything is written and claims the name anew where
    // it has moved. `named` gets what lstat(2) said of the path, an st_mode
    // of 0 when nothing is there, so the caller need not look again.
    OutputClaim claimJobOutput(const std::string& path, std::string* otherJob, struct stat& named);
    // Holds the claim that claimJobOutput just made, for the job, as hold
    // does; the job's openOutput of that path then takes it as the output's
    // claim, with what the claim's look saw under the name, while the
    // directory is still the one its key was made under and no link stood
    // there: the name is not looked at nor claimed a second time. A file
    // put under the name in between is met where the output takes its
    // name, as keepOutput checks whatever stands there.
    void holdJobOutput(OutputClaim&& claim);
    // A claim made for the job (its output claimed by the batch, its run of
    // part names): in force as the job's own, then as the batch's.
    void hold(OutputClaim&& claim);
    // A claim of a file this job has written: it stays in force as the
    // job's own until the job ends, then for the other jobs of its batch.
    // `identity`, when given, is that of the file written at `path`: another
    // name of it is then protected too.
    void keep(OutputClaim&& claim, const std::string& path = {}, const FileIdentity* identity = nullptr);

    // The output.

    // The name an output takes, and what the job knows of it already.
    struct OutputName {
        // In place, emptied (an encoder's part, which grows on disk as it is
        // written), or unfinished: a new file under a name of its own beside
        // `path`, which takes its name in keepOutput (a decode output).
        enum class Writing { inPlace, unfinished };
        explicit OutputName(std::string path, Writing writing = Writing::inPlace)
            : path(std::move(path))
            , unfinished(writing == Writing::unfinished)
        {
        }
        std::string path;
        bool unfinished = false;
        // A claim this job has just made on its own look at the name,
        // nothing in between that waits (no question): it stands for
        // openOutput's own look and claim, and the open file is checked as
        // ever. Without one, the name is looked at and claimed anew.
        OutputClaim claim;
        // With the claim: the file the caller made new under the name
        // (O_EXCL) as it chose it; the output is that file.
        platform::FileDescriptor made;
    };
    // How an output was opened or kept.
    struct Opening {
        enum Result { done, ownFile, othersFile, failed } result = done;
        std::string otherJob;  // for `othersFile`: the label of that job
        int error = 0;         // for `failed`: the errno
        // For `failed` in keepOutput: a file the answer did not cover stands
        // under the name (error EEXIST); the unfinished file is still there.
        bool taken = false;
        explicit operator bool() const { return result == done; }
    };
    // The one way a job opens a file it writes: claims the name for the job
    // and opens it. Whatever file stands under the name is never emptied or
    // replaced when it is the job's own input or output (`ownFile`, also
    // under another spelling or name) or another job's (`othersFile`); a
    // claim handed in is the output's from then on, or released.
    Opening openOutput(OutputFile& file, OutputName name, OutputFile::FlushMode mode);
    // The file is written: an unfinished one is synced to disk and takes its
    // name without replacing anything `replaceable` does not cover (what
    // stands there checked again as in openOutput; a directory is never
    // replaced). From then on no other job of the batch writes the file. A
    // file refused here is removed, but for one found `taken`, which waits
    // for the caller's question and another keepOutput. `sync` as in
    // OutputFile::commit.
    Opening keepOutput(OutputFile& file, OutputFile::NameSync sync = OutputFile::NameSync::withDirectory,
                       const OutputFile::Replaceable& replaceable = {});
    // The unfinished output takes another final name, claimed for the job
    // (a name typed in the overwrite question); false, with `otherJob` as
    // in claimOutput, when another job has it.
    bool renameOutput(OutputFile& file, const std::string& path, std::string* otherJob = nullptr);
    // The file the user let the job's output replace (the overwrite
    // question's answer about what stood under the name), and which that is.
    void mayReplace(const FileIdentity& file) { replaceable_ = file; }
    std::optional<FileIdentity> replaceable() const { return replaceable_; }
    // An output that is not kept (a stop, a failed write): removed (an
    // unfinished file, or one written in place as OutputFile::discard says),
    // and the name is free again.
    void dropOutput(OutputFile& file);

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
    // What the batch's claim of the output saw (claimJobOutput), until the
    // job opens the output.
    struct BatchClaim {
        OutputClaim claim;
        std::uint64_t id = 0;  // of the claim, until it is held here
        std::string path;
        // The directory the claim's key was made under, when it was looked at.
        std::optional<FileIdentity> directory;
        // What stood under the name (nothing, or not a link), or a link.
        std::optional<FileIdentity> named;
        bool link = false;
        std::size_t nameMax = 0;
    };

    OutputRegistry::Asker asker(OutputRegistry::Asker::Purpose purpose = OutputRegistry::Asker::Purpose::writing) const
    {
        return {batch_->id_, job_, purpose};
    }
    // Whose the file of this key or identity is, as whoHolds(NameLook) says.
    Holder whoHolds(const std::string& key, const FileIdentity* identity, std::string* otherJob) const;
    std::vector<OutputClaim> claimKeys(std::vector<std::string>&& keys,
                                       const std::vector<std::optional<FileIdentity>>& identities,
                                       std::size_t* refused, std::string* otherJob);
    void enterInput(const std::string& path, const struct stat* opened);
    // The registry entry of one of the job's inputs, by its path as given
    // or, failing that, by its key (0 when none).
    std::uint64_t inputEntry(const std::string& path) const;
    // openOutput with the batch's claim, when it answers for the name;
    // nothing when the name must be looked at again.
    std::optional<Opening> openBatchClaimed(OutputFile& file, BatchClaim& claimed, OutputFile::FlushMode mode);
    // openOutput of a name looked at afresh.
    Opening openLooked(OutputFile& file, const std::string& path, OutputFile::FlushMode mode, bool unfinished);
    // Opens a name claimed for the job (`claim`): the file found open under
    // it is checked before anything is written.
    Opening openClaimed(OutputFile& file, const std::string& path, OutputClaim&& claim, OutputFile::FlushMode mode,
                        bool unfinished);
    // Whether a file found under the output's name must stay, as whoHolds
    // says; `found` gets whose it is.
    OutputFile::Protect mustStay(Holder& found, std::string& otherJob) const;

    std::shared_ptr<OutputBatch> batch_;
    const std::uint64_t job_;
    // Shared with every entry of the job, which names it in messages.
    const std::shared_ptr<const std::string> label_;
    mutable std::mutex mutex_;
    std::vector<OutputClaim> held_;
    // The job's inputs by their paths as given, to their entries: views of
    // the entries' own strings, which last while the job holds them.
    std::unordered_map<std::string_view, std::uint64_t> inputs_;
    // The batch's claim of the output with its look, until openOutput.
    std::unique_ptr<BatchClaim> batchClaim_;
    // The output open now, claimed by openOutput.
    OutputClaim output_;
    // Whether output_ is the batch's claim, which stays the job's when the
    // output is dropped, as it would beside a claim of the job's own.
    bool outputFromBatch_ = false;
    std::string outputPath_;
    std::optional<FileIdentity> replaceable_;
};
