#pragma once

#include "engine/outputregistry.h"
#include "engine/outputfile.h"
#include "engine/overwriteanswer.h"
#include "engine/partencoder.h"
#include "engine/percent.h"
#include "platform/workerthread.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct stat;
class DirectoryContainer;
class JobHost;
class ProgressRowView;

// One encode job: turns one plain file into uuencoded text, in one output
// file or in numbered parts, on a worker thread of its own, and shows its
// progress in a progress row of its own.
//
// Created on the user-interface thread (by the batch), which it leaves at
// once; the worker does all the work and posts EncodeFinished with the job as
// its last act. Whoever receives that deletes the job on the user-interface
// thread; the destructor joins the worker first.
class UUEncode : private PartEncoder::Parts {
public:
    // `files` is the job's place among the batch's files, its input already
    // added; without it the job is a batch of its own.
    UUEncode(const std::string& inputPath, JobHost* owner, DirectoryContainer* container,
             std::shared_ptr<JobFiles> files = nullptr);
    ~UUEncode() override;
    UUEncode(const UUEncode&) = delete;
    UUEncode& operator=(const UUEncode&) = delete;

    // Asks a running worker to end at its next line (used when the program
    // ends with jobs running). The output is left without its trailer.
    void RequestStop() { stopRequested = true; }

    // The worker's body.
    void Run();

    // The name of the next part: 0 with the name stored in `name`, 1 when
    // the job is to stop (name unchanged). Defined with the naming rules.
    int NextOutputFileName(std::string& name);
    OverwriteAnswer AskOverwrite(const std::string& existingPath, std::string& newName);

    [[noreturn]] void throwFstatException() const;

    // The part-size test: whether a part is full once `outputBytes` have
    // been counted over all parts, while part `partCounter` is written.
    static bool PartIsFull(std::uint64_t outputBytes, std::uint32_t partCounter, std::uint32_t maxPartSize)
    {
        return PartEncoder::PartIsFull(outputBytes, partCounter, maxPartSize);
    }
    // How many parts an input of `inputSize` bytes gives, its begin line
    // `beginLength` characters long, by the same counting and part-size test
    // as the writing (one when the output is not split).
    static std::uint64_t ExpectedParts(std::uint64_t inputSize, std::size_t beginLength, bool multiPart,
                                       std::uint32_t maxPartSize);
    // The begin line for the input's status.
    std::string BeginLine(const struct stat& status) const;

    // Read-only views for the tests and the benchmark driver; meaningful
    // once the job has finished.
    std::uint64_t InputBytes() const { return encoder ? encoder->InputBytes() : 0; }
    std::uint64_t OutputBytes() const { return encoder ? encoder->OutputBytes() : 0; }
    std::uint32_t PartCount() const { return partCounter; }
    const std::string& InputPath() const { return inputPath; }

private:
    // The worker's steps between showing the row and its ending steps:
    // opens the input, then writes every part.
    void EncodeInput();
    // Opens the input; false when it is missing, unreadable or not a
    // regular file.
    bool OpenInput();

    // The part loop's half of the work.
    PartEncoder::Opened OpenPart(OutputFile& output, std::uint32_t number) override;
    bool ClosePart(OutputFile& output, bool announce) override;
    PartEncoder::Split CurrentSplit() const override;
    void Percent(unsigned percent) override;
    void StatusUnreadable() override { throwFstatException(); }
    void HeaderFailed(const IException& exception) override;
    void Failed(PartEncoder::Status status, const OutputFile& output) override;
    bool StopRequested() const override { return stopRequested; }
    // Opens a part; a failure is reported and answers false.
    bool OpenPartFile(OutputFile& output, const std::string& name);
    void ReportOutputFailure(unsigned long textId, const OutputFile& output);
    void ShowError(const std::string& text);
    // The next automatic name, claimed; false when none can be had.
    bool TakeReservedName(std::string& candidate);
    // Claims `count` consecutive automatic names, from the first number
    // after the last run from which all are free; false when none is left.
    bool ReserveRun(std::uint64_t count);

    int inputFd = -1;
    std::string inputPath;
    std::string outputDirectory;
    std::unique_ptr<ProgressRowView> row;
    JobHost* owner;
    DirectoryContainer* container;
    std::unique_ptr<PartEncoder> encoder;
    std::string partName;  // the part being written
    unsigned rowHeight = 24;
    // The job grew the progress area by its row and must shrink it again.
    bool progressAreaGrown = false;
    std::uint32_t partCounter = 0;
    // Automatic names claimed ahead: one run of consecutive numbers for all
    // the parts the input's size gives, so no other job's part comes
    // between two of this job's. The next name is `nextNumber`; the run
    // ends before `runEnd`.
    std::uint64_t nextNumber = 0;
    std::uint64_t runEnd = 0;
    int autoNumbering = 0;

    // The job's files in the run, and the name it has claimed while it
    // chooses it.
    std::shared_ptr<JobFiles> files;
    OutputClaim claimedName;

    std::atomic<bool> stopRequested{false};
    platform::WorkerThread thread;
};
