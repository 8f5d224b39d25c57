#pragma once

#include "engine/jobfiles.h"
#include "engine/naming.h"
#include "engine/outputfile.h"
#include "engine/partencoder.h"
#include "engine/workerjob.h"

#include <cstdint>
#include <memory>
#include <string>

class DirectoryContainer;
class JobHost;

// One encode job: turns one plain file into uuencoded text, in one output
// file or in numbered parts, on a worker thread of its own, and shows its
// progress in a progress row of its own.
//
// Created on the user-interface thread (by the batch), which it leaves at
// once; the worker does all the work and posts EncodeFinished with the job as
// its last act. Whoever receives that deletes the job on the user-interface
// thread; the destructor joins the worker first. Its parts are named by its
// PartNames; a stop request or a failure removes the part it cuts short,
// and the parts written whole before it stay.
class UUEncode : public WorkerJob, private PartEncoder::Parts {
public:
    // `files` is the job's place among the batch's files, its input already
    // added; without it the job is a batch of its own.
    UUEncode(const std::string& inputPath, JobHost* owner, DirectoryContainer* container,
             std::shared_ptr<JobFiles> files = nullptr);
    ~UUEncode() override;
    UUEncode(const UUEncode&) = delete;
    UUEncode& operator=(const UUEncode&) = delete;

    [[noreturn]] void throwFstatException() const;

    // The part-size test: whether a part is full once `outputBytes` have
    // been counted over all parts, while part `partCounter` is written.
    static bool partIsFull(std::uint64_t outputBytes, std::uint32_t partCounter, std::uint32_t maxPartSize)
    {
        return PartEncoder::partIsFull(outputBytes, partCounter, maxPartSize);
    }

    // Read-only views for the tests and the benchmark driver; meaningful
    // once the job has finished.
    std::uint64_t inputBytes() const { return encoder ? encoder->inputBytes() : 0; }
    std::uint64_t outputBytes() const { return encoder ? encoder->outputBytes() : 0; }
    std::uint32_t partCount() const { return names.partCount(); }
    const std::string& input() const { return inputPath; }

private:
    // The worker's body between showing the row and the ending steps: opens
    // the input, then writes every part.
    void Run() override;
    void workFailed() override;
    void workEnded() override;
    void postFinished() override;
    // Opens the input; false when it is missing, unreadable or not a
    // regular file, with `reason` saying which.
    bool openInput(std::string& reason);

    // The part loop's half of the work.
    PartEncoder::Opened OpenPart(OutputFile& output, std::uint32_t number) override;
    bool closePart(OutputFile& output) override;
    PartEncoder::Split currentSplit() const override;
    void percent(unsigned percent) override;
    void statusUnreadable() override { throwFstatException(); }
    void headerFailed(const IException& exception) override;
    void cutShort(PartEncoder::Status status, OutputFile& output) override;
    bool stopRequested() const override { return stopIsRequested(); }
    // Opens a part; a failure is reported and answers false.
    bool openPartFile(OutputFile& output, const std::string& name);
    void reportOutputFailure(unsigned long textId, const OutputFile& output);

    int inputFd = -1;
    std::string inputPath;
    // The job's files in the run.
    std::shared_ptr<JobFiles> files;
    PartNames names;  // after inputPath and files, which it is made from
    std::unique_ptr<PartEncoder> encoder;
    std::string partName;  // the part being written
};
