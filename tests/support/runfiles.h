#pragma once

// What the tests of the batch, the jobs and the run's files share: batches
// run headless, parts written and split, a host that logs its posts, and the
// lines of an encoder's output.

#include "support/decodeharness.h"

#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/processfiles.h"

namespace testing_support {

std::string mLines(std::size_t count);

struct Batch {
    std::size_t decodeStarted = 0;
    std::size_t encodeStarted = 0;
    int stopFlagAfter = 0;
    ProcessFiles::GroupSet groups;
    bool finished = false;
};

Batch runBatch(DecodeHarness& h, const std::set<std::string>& dropped);

// Parts of one encoded file: the first with the begin line.
std::vector<std::string> writeParts(DecodeHarness& h, const std::string& data, const std::vector<std::string>& names,
                                    const std::string& outputName);

// Runs a batch in the parts' own directory, as when files are processed in place.
Batch runInPlace(DecodeHarness& h, const std::set<std::string>& dropped);

std::vector<std::string> textsShown(const DecodeHarness& h);

// A host that logs the order of its posts and can raise a stop request when
// a row starts showing a given part.
class LoggingHost : public HeadlessJobHost {
public:
    using HeadlessJobHost::HeadlessJobHost;

    std::unique_ptr<ProgressRowView> createProgressRow() override
    {
        return std::make_unique<Row>(HeadlessJobHost::createProgressRow(), this);
    }
    void postFileCreated(DirectoryContainer* container, const std::string& path) override
    {
        log("created " + path);
        HeadlessJobHost::postFileCreated(container, path);
    }
    void postDecodeFinished(UUDecode* job) override
    {
        log("finished");
        HeadlessJobHost::postDecodeFinished(job);
    }
    std::vector<std::string> events() const
    {
        std::lock_guard lock(mutex);
        return logged;
    }

    // Called on the worker whenever the job's row starts showing a part.
    std::function<void(const std::string&)> onSource;

private:
    class Row : public ProgressRowView {
    public:
        Row(std::unique_ptr<ProgressRowView> inner, LoggingHost* host) : inner(std::move(inner)), host(host) {}
        void showProgressSetCanvas() override { inner->showProgressSetCanvas(); }
        void moveArmTo(unsigned tick) override { inner->moveArmTo(tick); }
        void showPercent(unsigned percent) override { inner->showPercent(percent); }
        void setSourceText(const std::string& path, PathFit fit) override
        {
            if (host->onSource)
                host->onSource(path);
            inner->setSourceText(path, fit);
        }
        void setOutputText(const std::string& path, PathFit fit) override { inner->setOutputText(path, fit); }
        bool sourceTextVisible() const override { return inner->sourceTextVisible(); }
        void showTextsAndIndicator() override { inner->showTextsAndIndicator(); }
        QObject* messageOwner() const override { return inner->messageOwner(); }

    private:
        std::unique_ptr<ProgressRowView> inner;
        LoggingHost* host;
    };

    void log(const std::string& event)
    {
        std::lock_guard lock(mutex);
        logged.push_back(event);
    }

    mutable std::mutex mutex;
    std::vector<std::string> logged;
};

// Splits encoded data lines over parts: the first holds begin and its share.
std::vector<std::string> splitParts(DecodeHarness& h, const std::string& data, std::size_t linesPerPart,
                                    const std::string& stem = "x");

// Lines of a text with CR LF line ends, without their line ends.
std::vector<std::string> linesOf(const std::string& text);

std::size_t dataLines(const std::string& text, char lengthChar = 'M');

} // namespace testing_support
