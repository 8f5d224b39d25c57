#pragma once

#include "engine/filekeys.h"
#include "engine/outputfile.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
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
// wrote is an ordinary file to other batches. Every job gets its JobFiles
// (jobfiles.h) from its batch, which enters the job's inputs before the first
// job starts; a job writes only through JobFiles::openOutput and keepOutput,
// and deletes its sources only through JobFiles::DeleteSources.
//
// Files meet by key (filekeys.h) and by identity. The file system has the
// last word all the same: outputs are made with O_EXCL and take their names
// without replacing. Inputs and written files are also known by device and
// inode, so a second name (a hard link) meets the first. A key is taken
// once, when an entry is made, and the same key is removed, so a directory
// link that changes in between cannot leave an entry behind. An entry whose
// file no longer has its identity (removed, its number reused) no longer
// counts.
//
// A run of part names (an encode job with automatic names) is one entry. A
// run is checked against single names through an index of the names that
// read as a stem and a part number, and against the other runs of its stem,
// so the lock is held for a few lookups and a 2 GiB input names its first
// part within milliseconds. Nothing under the lock looks at the file system:
// what a question needs from the disk is looked at before the lock is taken.
namespace OutputRegistry {

// Whether any job has an entry for the path (for tests and diagnostics).
bool isClaimed(const std::string& path);

struct Entry {
    std::string key;
    std::uint64_t batch = 0;
    std::uint64_t job = 0;
    bool output = false;
    // False once the job has ended: the entry (a file it wrote, a run of
    // names) then binds the other jobs of its own batch only, until the last
    // of them ends.
    bool running = true;
    // An output the job has written.
    bool written = false;
    std::shared_ptr<const std::string> label;  // the job's, shared by its entries
    // The path as the job named it, where the identity was taken; empty
    // when it is the key itself (most inputs: one string less for each).
    std::string path;
    // What an input was when its batch took it, to recognise it again.
    bool identityKnown = false;
    FileIdentity identity;
    std::int64_t size = 0;
    std::int64_t modified = 0;  // nanoseconds
    // A run of numbered names, `key` + the number text of first to last
    // (see partNumberText), entered as one.
    bool isRun = false;
    std::uint32_t first = 0;
    std::uint32_t last = 0;

    const std::string& pathOf() const { return path.empty() ? key : path; }
    // The job a message may name: one that is queued or running; a finished
    // job of the batch is named by nothing.
    std::string labelOf() const { return running ? *label : std::string(); }
    // Identity, size and modification time, from stat(2).
    void snapshot(const struct stat& status);
    // Whether both are one file as it was (a number of a deleted file may be
    // given to the next new one, so the number alone does not tell them
    // apart).
    bool sameSnapshot(const Entry& other) const;
};

// Whose a file is, for the job that asks: one of its inputs, one of the
// files it wrote, another job's, or nobody's.
enum class Holder { nobody, ownInput, ownOutput, otherJob };

// The job that asks, and what for: to write the file (any entry that forbids
// it counts; the job's own are named first), or to delete it (only the
// entries of other jobs still queued or running count).
struct Asker {
    enum class Purpose { writing, deleting };
    std::uint64_t batch = 0;
    std::uint64_t job = 0;
    Purpose purpose = Purpose::writing;
    bool deleting() const { return purpose == Purpose::deleting; }
};

// The entries, among those known by some identities, whose files no longer
// have them (removed, their number perhaps another file's now), sorted.
// Looked at before the registry's lock is taken (goneAmong); an entry made
// after that look counts as there.
using Gone = std::vector<std::uint64_t>;
Gone goneAmong(const std::vector<const FileIdentity*>& identities);

struct IdentityHash {
    std::size_t operator()(const FileIdentity& identity) const
    {
        return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(identity.inode) * 1000003u
                                          ^ static_cast<std::uint64_t>(identity.device));
    }
};

// The entries and their indexes, read and changed under `mutex` only.
struct Registry {
    std::mutex mutex;
    // Held shared while an input is entered, and alone while a job deletes
    // its sources: no batch takes one of them as its input between the
    // check and the deletion, and the registry's lock is not held meanwhile.
    std::shared_mutex entering;
    std::uint64_t nextId = 1;
    std::unordered_map<std::uint64_t, Entry> entries;
    // Views of the entries' own keys: an entry's node, and its key, stay in
    // place until the entry is removed, after its views.
    std::unordered_multimap<std::string_view, std::uint64_t> byKey;
    // The same files by identity, so that a second name (a hard link) meets
    // the first.
    std::unordered_multimap<FileIdentity, std::uint64_t, IdentityHash> byIdentity;
    // Runs of numbered names by their stem's key; and the single entries
    // whose keys read as a stem and a number, by stem and number, so that a
    // run and a single name are checked against each other without going
    // through the run's names one by one.
    template <class Value>
    using TextMap = std::unordered_map<std::string, Value, FileKeys::TextHash, std::equal_to<>>;
    TextMap<std::vector<std::uint64_t>> runsByStem;
    TextMap<std::multimap<std::uint32_t, std::uint64_t>> numbered;

    // Room for `more` entries beyond those there, so that a batch entering
    // thousands of inputs does not rehash the tables again and again.
    void reserve(std::size_t more);
    std::uint64_t add(Entry added);
    void remove(std::uint64_t id);
    void setIdentity(Entry& entry, std::uint64_t id, const FileIdentity& identity);

    // Whose the file of this key or identity is, for `asker`; `otherJob`
    // gets the label of another job that holds it (empty for a finished
    // job of the batch).
    Holder whoHolds(const std::string& key, const FileIdentity* identity, const Gone& gone, const Asker& asker,
                    std::string* otherJob = nullptr) const;
    // The entry that forbids `asker` to claim the file, if any: an entry of
    // a job still queued or running, or a file that a finished job of the
    // same batch wrote. The job's own outputs are its own affair.
    const Entry* conflict(const std::string& key, const FileIdentity* identity, const Gone& gone,
                          const Asker& asker) const;
    // The first number of first to last under `stem` at which an entry that
    // forbids `asker` to claim it stands, with that entry.
    std::pair<std::uint32_t, const Entry*> conflictInRun(const std::string& stem, std::uint32_t first,
                                                         std::uint32_t last, const Asker& asker) const;
    // One of `job`'s inputs entered under the key that `rule` picks: its
    // number, or 0.
    template <class Rule>
    std::uint64_t inputOf(const std::string& key, std::uint64_t job, Rule rule) const
    {
        auto [first, last] = byKey.equal_range(key);
        for (; first != last; ++first) {
            const Entry& entry = entries.at(first->second);
            if (entry.job == job && !entry.output && rule(entry))
                return first->second;
        }
        return 0;
    }
    // Whether any entry stands for the key.
    bool hasEntry(const std::string& key) const;

private:
    template <class Visit>
    const Entry* forEach(const std::string& key, const FileIdentity* identity, const Gone& gone, Visit visit) const;
};

// Never destroyed: jobs still running when the program ends may release
// their claims after static objects are gone.
Registry& registry();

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
    FileKeys::KeyMaker keys_{true};
    FileKeys::KeyMaker inputKeys_{false};
    FileKeys::KeyMaker jobOutputKeys_{false};
    std::unordered_map<std::string, std::size_t> nameMax_;
};
