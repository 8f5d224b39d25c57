#pragma once

#include "engine/partorder.h"
#include "platform/filedescriptor.h"
#include "platform/iobuffer.h"

#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

class JobFiles;

// One decode output and the part files it is restored from. Copies share one
// parts set: the batch builds it, and the decode job that takes the group over
// keeps it until the job ends. The last holder releases it.
class UUDecodeGroup {
public:
    using PartSet = std::set<std::string, PartOrder>;

    // A part that the batch opened when it sorted the files: what fstat
    // said of it, and all of its bytes when it read the whole part (a small
    // one), else the part's open descriptor.
    struct PartRead {
        struct stat status {};
        // Exactly as large as the part; the job's reader takes it over.
        platform::IoBuffer bytes;
        platform::FileDescriptor descriptor;
    };
    // The parts of a group that its batch opened, in part order. The decode
    // reads them from here instead of opening them again, and lets go of
    // each once it has it open. Each is named by the group's own string of
    // its path, the element of the parts set, which outlives this list.
    class ReadAhead {
    public:
        struct Entry {
            const std::string* path;
            PartRead read;
        };
        // The next part read ahead: parts come in part order.
        void add(const std::string& path, PartRead&& read) { entries_.push_back(Entry{&path, std::move(read)}); }
        bool empty() const { return entries_.empty(); }
        // Room for `more` parts beyond those there, when the list is full.
        void growBy(std::size_t more)
        {
            if (entries_.size() == entries_.capacity())
                entries_.reserve(entries_.size() + more);
        }
        std::size_t size() const { return entries_.size(); }
        const std::vector<Entry>& entries() const { return entries_; }
        // The part read ahead under `path`, not taken before, or null. Parts
        // are asked for in part order, so a look costs a comparison or two;
        // one passed over is never asked for again.
        PartRead* take(const std::string& path)
        {
            for (; next_ < entries_.size(); ++next_) {
                const std::string& at = *entries_[next_].path;
                if (&at == &path || at == path)
                    return &entries_[next_++].read;
                if (partNameLess(path, at))
                    return nullptr;  // `path` comes before the next part read ahead
            }
            return nullptr;
        }

    private:
        std::vector<Entry> entries_;
        std::size_t next_ = 0;
    };

    UUDecodeGroup() = default;
    UUDecodeGroup(std::string outputFile, std::shared_ptr<PartSet> parts, std::shared_ptr<JobFiles> files = nullptr,
                  std::shared_ptr<ReadAhead> readAhead = nullptr)
        : parts(std::move(parts))
        , jobFiles(std::move(files))
        , readAhead(std::move(readAhead))
        , outputFile(std::move(outputFile))
    {
    }

    // The full output path.
    const std::string& Key() const { return outputFile; }
    // The part paths, decoded in set order (numbers in names by value).
    const std::shared_ptr<PartSet>& Parts() const { return parts; }
    // The parts read ahead go with the parts: they name them.
    void releaseParts()
    {
        readAhead.reset();
        parts.reset();
    }

    // The job's place among the files of its batch (its parts added as
    // inputs); null for a group made outside a batch.
    const std::shared_ptr<JobFiles>& files() const { return jobFiles; }
    void setFiles(std::shared_ptr<JobFiles> jobFiles) { this->jobFiles = std::move(jobFiles); }
    void releaseFiles() { jobFiles.reset(); }

    // The parts the batch opened already, if any; the decode job takes them over.
    const std::shared_ptr<ReadAhead>& partsRead() const { return readAhead; }
    void releasePartsRead() { readAhead.reset(); }

    // The name the begin line of the first part gave, as it stood there
    // (before it was fitted or made free); empty when it named none. Only
    // data after a begin line of that name belongs to the output.
    const std::string& beginName() const { return beginName_; }
    void setBeginName(std::string name) { beginName_ = std::move(name); }

    // Orders groups by key, and lets a set of groups be searched by path.
    struct KeyLess {
        using is_transparent = void;
        bool operator()(const UUDecodeGroup& a, const UUDecodeGroup& b) const { return a.outputFile < b.outputFile; }
        bool operator()(const UUDecodeGroup& a, const std::string& b) const { return a.outputFile < b; }
        bool operator()(const std::string& a, const UUDecodeGroup& b) const { return a < b.outputFile; }
    };

private:
    std::shared_ptr<PartSet> parts;
    std::shared_ptr<JobFiles> jobFiles;
    std::shared_ptr<ReadAhead> readAhead;
    std::string outputFile;
    std::string beginName_;
};
