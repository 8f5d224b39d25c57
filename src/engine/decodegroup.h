#pragma once

#include "engine/partorder.h"

#include <memory>
#include <set>
#include <string>

class JobFiles;

// One decode output and the part files it is restored from. Copies share one
// parts set: the batch builds it, and the decode job that takes the group over
// keeps it until the job ends. The last holder releases it.
class UUDecodeGroup {
public:
    using PartSet = std::set<std::string, PartOrder>;

    UUDecodeGroup() = default;
    UUDecodeGroup(std::string outputFile, std::shared_ptr<PartSet> parts, std::shared_ptr<JobFiles> files = nullptr)
        : parts(std::move(parts)), jobFiles(std::move(files)), outputFile(std::move(outputFile))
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
    std::string outputFile;
};
