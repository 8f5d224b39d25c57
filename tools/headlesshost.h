#pragma once

#include "core/commands.h"
#include "engine/dropqueue.h"
#include "engine/jobview.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

// What a headless progress row was asked to show, recorded for inspection.
// Shared between the row (owned by its job) and the host, so it outlives
// the job.
class RowRecord {
public:
    struct Snapshot {
        bool canvasShown = false;
        bool textsShown = false;
        std::string sourceText;
        PathFit sourceFit = PathFit::fitted;
        std::vector<std::string> outputTexts;  // every name shown, in order
        std::vector<PathFit> outputFits;
        std::vector<unsigned> percents;        // every showPercent value, in order
        std::vector<unsigned> armTicks;        // every moveArmTo value, in order
    };

    Snapshot get() const;

private:
    friend class RecordingProgressRow;
    mutable std::mutex mutex_;
    Snapshot data_;
};

class RecordingProgressRow : public ProgressRowView {
public:
    explicit RecordingProgressRow(std::shared_ptr<RowRecord> record) : record_(std::move(record)) {}

    void showProgressSetCanvas() override;
    void moveArmTo(unsigned tick) override;
    void showPercent(unsigned percent) override;
    void setSourceText(const std::string& path, PathFit fit) override;
    void setOutputText(const std::string& path, PathFit fit) override;
    bool sourceTextVisible() const override;
    void showTextsAndIndicator() override;
    QObject* messageOwner() const override { return nullptr; }

private:
    std::shared_ptr<RowRecord> record_;
};

// A JobHost without widgets, for tests and kestal-bench: recording progress
// rows, the FileCreated paths in the order posted, scripted answers to the
// jobs' dialogs, and a queue of the jobs' finish reports that the owning
// thread drains, as the main window does. The drops, their batches and the
// running jobs are its DropQueue's, as they are the main window's.
class HeadlessJobHost : public JobHost {
public:
    using FinishedJob = std::variant<UUDecode*, UUEncode*>;

    // Dialog answers: result 1 OK, 2 Cancel, 3 skip.
    struct OverwriteReply {
        int result = 1;
        std::string newFileName;  // empty with OK: overwrite
    };
    struct OutputNameAnswer {
        int result = 2;
        std::string fileName;
        bool autoNumbering = false;
        std::function<void()> before;  // done when the question is asked, before the answer
    };
    struct Question {
        std::string path;        // the existing path, or the default directory
        std::string sourcePath;
    };

    // The workers' questions are answered here, so no bridge carries them.
    explicit HeadlessJobHost(const std::string& dropDirectory, DropQueue::Hooks hooks = {});

    std::string dropDirectory() const override { return drops.dropDirectory(); }
    void setDropDirectory(const std::string& directory) { drops.setDropDirectory(directory); }
    void growProgressArea(unsigned rowHeight) override;
    void shrinkProgressArea(unsigned rowHeight) override;
    QObject* ownerWindow() const override { return nullptr; }
    std::string ownerTitle() const override { return "Kestal"; }
    std::unique_ptr<ProgressRowView> createProgressRow() override;
    void postFileCreated(DirectoryContainer* container, const std::string& path) override;
    void postDecodeFinished(UUDecode* job) override;
    void postEncodeFinished(UUEncode* job) override;
    int AskOverwrite(const std::string& existingPath, const std::string& sourcePath,
                     std::string& newFileName) override;
    int askOutputFileName(const std::string& defaultDirectory, const std::string& sourcePath,
                          std::string& fileName, bool& autoNumbering) override;

    // Answers: queued ones first, in order, then the default (for an output
    // name question always Cancel).
    void setDefaultOverwriteAnswer(OverwriteReply answer);
    void queueOverwriteAnswer(OverwriteReply answer);
    void queueOutputNameAnswer(OutputNameAnswer answer);
    // Done once, when the next overwrite question is asked, before its answer.
    void beforeNextOverwriteAnswer(std::function<void()> action);

    std::vector<Question> overwriteQuestions() const;
    std::vector<Question> outputNameQuestions() const;
    std::vector<std::string> createdFiles() const;
    std::vector<std::shared_ptr<RowRecord>> rows() const;
    unsigned growCount() const { return growCount_.load(); }
    unsigned shrinkCount() const { return shrinkCount_.load(); }
    // Rows the progress area holds now: grown minus shrunk.
    int areaRows() const { return static_cast<int>(growCount_.load()) - static_cast<int>(shrinkCount_.load()); }

    // Waits for the next finished job; false when none arrived in time.
    bool nextFinished(FinishedJob& job, std::chrono::milliseconds timeout);

    // The main window's part: takes finished jobs off the queue and hands
    // each to `jobs` on the calling thread, as the window does, until none
    // runs; `seen`, when given, looks at each job first. False on timeout
    // (the jobs still running are left in their sets).
    bool waitForJobs(std::chrono::milliseconds timeout = std::chrono::minutes(10),
                     const std::function<void(const FinishedJob&)>& seen = {});

    // The drops (owning thread only), and the running jobs they started,
    // which a batch made outside the queue may fill too.
    DropQueue drops;
    JobSets& jobs = drops.runningJobs();

private:
    mutable std::mutex mutex_;
    std::condition_variable finishedChanged_;
    std::atomic<unsigned> growCount_{0};
    std::atomic<unsigned> shrinkCount_{0};
    std::vector<std::shared_ptr<RowRecord>> rows_;
    std::vector<std::string> createdFiles_;
    std::deque<FinishedJob> finished_;
    OverwriteReply defaultOverwrite_;
    std::deque<OverwriteReply> overwriteAnswers_;
    std::function<void()> beforeOverwriteAnswer_;
    std::deque<OutputNameAnswer> outputNameAnswers_;
    std::vector<Question> overwriteQuestions_;
    std::vector<Question> outputNameQuestions_;
};
