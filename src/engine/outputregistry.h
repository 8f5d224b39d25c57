#pragma once

#include "engine/outputfile.h"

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

// The files of the program's run, and the one rule about them: no job
// writes or deletes a file that another job reads or writes while that job
// is queued or running, nor writes over a file another job of its own batch
// read or wrote while the batch still has jobs. What a job that has ended
// wrote is an ordinary file to other batches. Every job gets its JobFiles from
// its batch, which enters the job's inputs before the first job starts; a
// job writes only through OpenOutput and KeepOutput, and deletes its sources
// only through DeleteSources.
//
// Files meet by key and by identity. A key is absolute, with the directory
// part resolved, and letter case folded where the directory's file system
// takes names that differ only in case for one file (Unicode simple case
// folding); so two spellings of a file meet. The file system has the last
// word all the same: outputs are made with O_EXCL and take their names
// without replacing. Inputs and written files are also known by device and
// inode, so a second name (a hard link) meets the first. A key is taken
// once, when an entry is made, and the same key is removed, so a directory
// link that changes in between cannot leave an entry behind.
//
// Whether a directory folds case is found out once per directory for the
// run: FAT and exFAT by their type; ext4, tmpfs, btrfs, XFS, F2FS and overlay
// by the directory's case-folding flag; any other file system (a FUSE exFAT
// mount among them) by creating a file of small letters and looking for it in
// capitals. FUSE exFAT gives one file a different inode number per spelling,
// which is why keys fold case as well as identities meeting. An entry whose
// file no longer has its identity (removed, its number reused) no longer
// counts.
//
// A run of part names (an encode job with automatic names) is one entry. A
// run is checked against single names through an index of the names that
// read as a stem and a part number, and against the other runs of its stem,
// so the lock is held for a few lookups and a 2 GiB input names its first
// part within milliseconds.
namespace OutputRegistry {

std::string keyOf(const std::string& path);
// The key of a directory, and the key of a name in it: keyOf(dir + name) is
// KeyIn(DirectoryKey(dir), name), without resolving the directory again.
std::string directoryKey(const std::string& directory);
std::string keyIn(const std::string& directoryKey, const std::string& name);

// Whether any job has an entry for the path (for tests and diagnostics).
bool isClaimed(const std::string& path);

// Hashes strings and views alike, so that a map keyed by strings is
// searched with a view, without a string made for it.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};

// Keys of many paths with each directory resolved once, as keyOf gives them.
// With `recheck`, a directory met again is looked at (one stat, which
// follows links) and resolved anew when it is no longer the directory it
// was: a link to it that changed, a current directory that changed. Without
// it, for the paths of one step, a directory is resolved once and for all.
// Not thread-safe.
class KeyMaker {
public:
    explicit KeyMaker(bool recheck) : recheck_(recheck) {}
    std::string keyOf(const std::string& path);
    // The same, and the identity of the directory the key was resolved
    // from in `directory` (nothing when it could not be looked at).
    std::string keyOf(const std::string& path, std::optional<FileIdentity>& directory);
    // As OutputRegistry::directoryKey.
    std::string directoryKey(const std::string& directory);

private:
    struct Resolved {
        std::string key;
        FileIdentity identity;
    };
    // The key of a directory, valid until the next call; `identity`, when
    // given, is set to that of the directory it was resolved from (null
    // when the directory could not be looked at).
    const std::string& resolvedKey(std::string_view directory, const FileIdentity** identity = nullptr);

    const bool recheck_;
    // Searched with views of the paths, without a string made for each.
    std::unordered_map<std::string, Resolved, TextHash, std::equal_to<>> resolved_;
    std::string unresolved_;  // the key of a directory that could not be looked at
};

} // namespace OutputRegistry

// One entry of the registry. The entry goes when the claim is destroyed or
// released; an empty claim holds nothing (a refused claim is empty).
class OutputClaim {
public:
    OutputClaim() = default;
    ~OutputClaim() { release(); }
    OutputClaim(OutputClaim&& other) noexcept;
    OutputClaim& operator=(OutputClaim&& other) noexcept;
    OutputClaim(const OutputClaim&) = delete;
    OutputClaim& operator=(const OutputClaim&) = delete;

    explicit operator bool() const { return id_ != 0; }
    void release();

private:
    friend class JobFiles;
    friend class OutputBatch;
    // The entry keeps its key; a claim is only its number, as a batch of
    // thousands of parts holds one for each.
    explicit OutputClaim(std::uint64_t id) : id_(id) {}

    std::uint64_t id_ = 0;
};

// The entries of one batch. The batch and each of its jobs hold it; a job
// that ends hands its entries over, and they stay in force for the other
// jobs of the batch until the last holder lets go. To jobs of other batches
// a finished job's files are ordinary files.
class OutputBatch {
public:
    static std::shared_ptr<OutputBatch> start();

    ~OutputBatch();
    OutputBatch(const OutputBatch&) = delete;
    OutputBatch& operator=(const OutputBatch&) = delete;

    std::uint64_t id() const { return id_; }

private:
    friend class JobFiles;
    explicit OutputBatch(std::uint64_t id) : id_(id) {}
    void keep(std::vector<OutputClaim>&& claims);
    // The key of a path; the batch's jobs mostly name files in a few
    // directories, which are resolved once for all of them. The inputs are
    // entered in one step, before the first job starts: their directories
    // are resolved once for that step, without a look at each path.
    std::string keyOf(const std::string& path);
    std::string directoryKey(const std::string& directory);
    std::string inputKey(const std::string& path);
    std::string jobOutputKey(const std::string& path, std::optional<FileIdentity>& directory);
    // nameMaxOf a directory, looked up once for the batch: its jobs mostly
    // write into one directory.
    std::size_t nameMax(const std::string& directory);

    const std::uint64_t id_;
    std::mutex mutex_;
    std::vector<OutputClaim> kept_;
    OutputRegistry::KeyMaker keys_{true};
    OutputRegistry::KeyMaker inputKeys_{false};
    OutputRegistry::KeyMaker jobOutputKeys_{false};
    std::unordered_map<std::string, std::size_t> nameMax_;
};

// One job's place in the registry: the files it reads, and the outputs it
// claims, opens and keeps. A claim is refused while another job that is
// queued or running reads or writes the file, or a finished job of the same
// batch did; this job's own inputs count as another's, its own outputs do
// not. Messages name only a job that is queued or running: the label given
// for a finished job of the batch is empty.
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

    const std::string& label() const { return *label_; }

    // The job has ended, or will never run (its group was refused or
    // skipped): its entries pass to the batch at once, so no other batch's
    // job is kept from its files and no message names it. Not called while
    // the job's worker may still use its files.
    void finish();

    // Room for `count` inputs about to be added, in the job and in the
    // registry: a group of thousands of parts enters them without growing
    // its tables again and again.
    void reserveInputs(std::size_t count);
    void addInput(const std::string& path);
    // The same, with what fstat said of the file open for reading: its
    // identity, size and modification time, taken without another look.
    void addInput(const std::string& path, const struct stat& opened);

    // Whose the file at `path` is, for the job's messages: one of this job's
    // inputs, one of the files it wrote, another job's (its label in
    // `otherJob`), or nobody's.
    enum class Holder { nobody, ownInput, ownOutput, otherJob };
    Holder whoHolds(const std::string& path, std::string* otherJob = nullptr) const;

    // One look at a name an output may take: its key, for which the
    // directory is looked at once (one stat), and what stands under it, for
    // which the name is looked at once (lstat) and a link followed with one
    // stat more. A caller that chooses a name takes the look once and hands
    // it to WhoHolds, ClaimOutput and OpenOutput in turn.
    struct NameLook {
        std::string path;
        std::string key;
        std::optional<FileIdentity> named;     // the name itself
        std::optional<FileIdentity> followed;  // where it leads, links followed
        mode_t mode = 0;                       // of where it leads; 0 when nowhere
    };
    NameLook lookAt(const std::string& path) const;
    Holder whoHolds(const NameLook& look, std::string* otherJob = nullptr) const;

    // Claims every path for writing, all or none. On a refusal the result
    // is empty, and `refused` (when given) is set to the index of a path in
    // use and `otherJob` to the label of a job that uses it.
    std::vector<OutputClaim> claimOutputs(const std::vector<std::string>& paths, std::size_t* refused = nullptr,
                                          std::string* otherJob = nullptr);
    OutputClaim claimOutput(const std::string& path, std::string* otherJob = nullptr);
    OutputClaim claimOutput(const NameLook& look, std::string* otherJob = nullptr);
    // The batch's claim of a job's output, made just before the job starts
    // (no question in between): the directory is resolved once for the
    // batch, not looked at for each job, as the job's own OpenOutput looks
    // at it again before anything is written and claims the name anew where
    // it has moved. `named` gets what lstat(2) said of the path, an st_mode
    // of 0 when nothing is there, so the caller need not look again.
    OutputClaim claimJobOutput(const std::string& path, std::string* otherJob, struct stat& named);
    // Holds the claim that claimJobOutput just made, for the job, as Hold
    // does; the job's OpenOutput of that path then takes it as the output's
    // claim, with what the claim's look saw under the name, while the
    // directory is still the one its key was made under and no link stood
    // there: the name is not looked at nor claimed a second time. A file
    // put under the name in between is met where the output takes its
    // name, as KeepOutput checks whatever stands there.
    void holdJobOutput(OutputClaim&& claim);
    // Claims the names `directory` + `stem` + PartNumberText(n) for n from
    // `first` on, `count` of them, as one entry: checked and entered in
    // one step under the lock, whatever their number. On a refusal the
    // claim is empty and `refusedAt` is the first number in use.
    OutputClaim claimRun(const std::string& directory, const std::string& stem, std::uint32_t first,
                         std::uint32_t count, std::uint32_t* refusedAt = nullptr, std::string* otherJob = nullptr);
    // Whether a claim of the path would be refused now; for a name typed in
    // a dialog before its job claims it.
    bool inUse(const std::string& path, std::string* otherJob = nullptr) const;

    // A claim made for the job (its output claimed by the batch, its run of
    // part names): in force as the job's own, then as the batch's.
    void hold(OutputClaim&& claim);

    // How an output was opened or kept.
    struct Opening {
        enum Result { done, ownFile, othersFile, failed } result = done;
        std::string otherJob;  // for `othersFile`: the label of that job
        int error = 0;         // for `failed`: the errno
        // For `failed` in KeepOutput: a file the answer did not cover stands
        // under the name (error EEXIST); the unfinished file is still there.
        bool taken = false;
        explicit operator bool() const { return result == done; }
    };
    // The one way a job opens a file it writes. Claims `path` for the job
    // and opens it: in place, emptied (an encoder's part, which grows on
    // disk as it is written), or with `unfinished` as a new file under a name
    // of its own beside `path`, which takes its name in KeepOutput (a decode
    // output). Whatever file stands under the name is never emptied or
    // replaced when it is the job's own input or output (`ownFile`, also
    // under another spelling or name) or another job's (`otherJob`).
    Opening openOutput(OutputFile& file, const std::string& path, OutputFile::FlushMode mode, bool unfinished);
    // The same in place, for a name this job has just looked at and claimed
    // with that look, nothing in between that waits (no question): the look
    // and `claim` stand for OpenOutput's own, and the open file is checked
    // as there. The claim is the output's from then on, or released;
    // without one, the name is looked at and claimed anew.
    // `made`, when open, is the file the caller made new under the name
    // (O_EXCL) as it chose it: the output is that file.
    Opening openOutput(OutputFile& file, const NameLook& look, OutputClaim&& claim, OutputFile::FlushMode mode,
                       platform::FileDescriptor&& made = {});
    // The file is written: an unfinished one is synced to disk and takes its
    // name without replacing anything `replaceable` does not cover (what
    // stands there checked again as in OpenOutput; a directory is never
    // replaced). From then on no other job of the batch writes the file. A
    // file refused here is removed, but for one found `taken`, which waits
    // for the caller's question and another KeepOutput. `sync` as in
    // OutputFile::Commit.
    Opening keepOutput(OutputFile& file, OutputFile::NameSync sync = OutputFile::NameSync::withDirectory,
                       const OutputFile::Replaceable& replaceable = {});
    // The unfinished output takes another final name, claimed for the job
    // (a name typed in the overwrite question); false, with `otherJob` as
    // in ClaimOutput, when another job has it.
    bool renameOutput(OutputFile& file, const std::string& path, std::string* otherJob = nullptr);
    // The file the user let the job's output replace (the overwrite
    // question's answer about what stood under the name), and which that is.
    void mayReplace(const FileIdentity& file) { replaceable_ = file; }
    std::optional<FileIdentity> replaceable() const { return replaceable_; }
    // An output that is not kept (a stop, a failed write): removed (an
    // unfinished file, or one written in place as OutputFile::Discard says),
    // and the name is free again.
    void dropOutput(OutputFile& file);

    // Whether the file at `path` is still the one this job's batch took as
    // its input (same identity, size and modification time).
    bool isInputAsTaken(const std::string& path) const;
    // The same for the input open now, from what fstat says of it.
    bool isInputAsTaken(const std::string& path, const struct stat& opened) const;
    // The bytes of the job's inputs, as their batch took them.
    std::uint64_t inputBytes() const;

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

    // A claim of a file this job has written: it stays in force as the
    // job's own until the job ends, then for the other jobs of its batch.
    // `identity`, when given, is that of the file written at `path`: another
    // name of it is then protected too.
    void keep(OutputClaim&& claim, const std::string& path = {}, const FileIdentity* identity = nullptr);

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
    // OpenOutput with the batch's claim, when it answers for the name;
    // nothing when the name must be looked at again.
    std::optional<Opening> openClaimed(OutputFile& file, BatchClaim& claimed, OutputFile::FlushMode mode);

    std::vector<OutputClaim> claimKeys(std::vector<std::string>&& keys,
                                       const std::vector<std::optional<FileIdentity>>& identities,
                                       std::size_t* refused, std::string* otherJob);
    // Whose the file of this key or identity is, as WhoHolds says.
    Holder holderOf(const std::string& key, const FileIdentity* identity, std::string* otherJob) const;
    void enterInput(const std::string& path, const struct stat* opened);
    // Opens a name claimed for the job (`claim`): the file found open under
    // it is checked before anything is written.
    Opening openClaimed(OutputFile& file, const std::string& path, OutputClaim&& claim, OutputFile::FlushMode mode,
                        bool unfinished);
    // The registry entry of one of the job's inputs, by its path as given
    // or, failing that, by its key (0 when none).
    std::uint64_t inputEntry(const std::string& path) const;

    std::shared_ptr<OutputBatch> batch_;
    const std::uint64_t job_;
    // Shared with every entry of the job, which names it in messages.
    const std::shared_ptr<const std::string> label_;
    mutable std::mutex mutex_;
    std::vector<OutputClaim> held_;
    // The job's inputs by their paths as given, to their entries: views of
    // the entries' own strings, which last while the job holds them.
    std::unordered_map<std::string_view, std::uint64_t> inputs_;
    // The batch's claim of the output with its look, until OpenOutput.
    std::unique_ptr<BatchClaim> batchClaim_;
    // The output open now, claimed by OpenOutput.
    OutputClaim output_;
    // Whether output_ is the batch's claim, which stays the job's when the
    // output is dropped, as it would beside a claim of the job's own.
    bool outputFromBatch_ = false;
    std::string outputPath_;
    std::optional<FileIdentity> replaceable_;
};
