#pragma once

#include "engine/partorder.h"
#include "platform/filedescriptor.h"

#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unordered_map>
#include <vector>

class JobFiles;

// One decode output and the part files it is restored from. Copies share one
// parts set: the batch builds it, and the decode job that takes the group over
// keeps it until the job ends. The last holder releases it.
class UUDecodeGroup {
public:
    using PartSet = std::set<std::string, PartOrder>;

    // Parts that the batch opened when it sorted the files, by path: what
    // fstat said of each, and all of its bytes when it read the whole part
    // (a small one), else the part's open descriptor. The decode reads them
    // from here instead of opening them again, and lets go of each once it
    // has it open.
    struct PartRead {
        struct stat status {};
        std::vector<char> bytes;
        platform::FileDescriptor descriptor;
    };
    using ReadAhead = std::unordered_map<std::string, PartRead>;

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
    void releaseParts() { parts.reset(); }

    // The job's place among the files of its batch (its parts added as
    // inputs); null for a group made outside a batch.
    const std::shared_ptr<JobFiles>& files() const { return jobFiles; }
    void setFiles(std::shared_ptr<JobFiles> jobFiles) { this->jobFiles = std::move(jobFiles); }
    void releaseFiles() { jobFiles.reset(); }

    // The parts the batch opened already, if any; the decode job takes them over.
    const std::shared_ptr<ReadAhead>& partsRead() const { return readAhead; }
    void releasePartsRead() { readAhead.reset(); }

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
};
