#pragma once

#include "engine/handedonpart.h"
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
    UUDecodeGroup(std::string outputFile, std::shared_ptr<PartSet> parts, std::shared_ptr<JobFiles> files = nullptr,
                  std::shared_ptr<HandedOnParts> readAhead = nullptr)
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
    // The parts handed on go with the parts: they name them.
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

    // The parts the batch handed on, if any; the decode job takes them over.
    const std::shared_ptr<HandedOnParts>& partsRead() const { return readAhead; }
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
    std::shared_ptr<HandedOnParts> readAhead;
    std::string outputFile;
    std::string beginName_;
};
