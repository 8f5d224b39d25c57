#include "engine/dropqueue.h"

#include "core/settings.h"
#include "platform/iexception.h"
#include "platform/messagebox.h"
#include "support/encodeharness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using platform::MessageBoxRequest;
using platform::MessageResult;
using testing_support::EncodeHarness;

namespace {

// Puts `handler` in place of the harness's scripted boxes while it lives.
class BoxHandler {
public:
    explicit BoxHandler(platform::MessageBoxHandler handler)
        : previous(platform::setMessageBoxHandler(std::move(handler)))
    {
    }
    ~BoxHandler() { platform::setMessageBoxHandler(std::move(previous)); }
    BoxHandler(const BoxHandler&) = delete;
    BoxHandler& operator=(const BoxHandler&) = delete;

private:
    platform::MessageBoxHandler previous;
};

// Two drop directories and a batch that asks a question before it starts a
// job: a continuation part with no first part before it, beside a plain file.
class DropQueueTest : public testing::Test {
protected:
    DropQueueTest()
    {
        h.profile->SetMultiPartOutput(0);
        for (const std::string& out : {outA, outB})
            std::filesystem::create_directories(out);
        std::string lines;
        for (int i = 0; i < 10; ++i)
            lines += "M" + std::string(60, 'A') + "\n";
        orphan = h.input("a.002", lines);
        left = h.input("z.txt", "left\n");
        right = h.input("r.txt", "right\n");
    }

    // The names in a directory.
    static std::vector<std::string> namesIn(const std::string& directory)
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(directory))
            names.push_back(entry.path().filename().string());
        return names;
    }

    // Hands each finish report to the queue, as the host's thread does;
    // what each report answered, in order.
    std::vector<bool> drainReports()
    {
        std::vector<bool> lastGone;
        HeadlessJobHost::FinishedJob job;
        while (!h.host.jobs.empty() && h.host.nextFinished(job, std::chrono::minutes(1)))
            lastGone.push_back(std::visit([this](auto* finished) { return h.host.drops.jobFinished(finished); }, job));
        return lastGone;
    }

    EncodeHarness h;
    DropQueue& drops = h.host.drops;
    const std::string outA = h.dir.str() + "/outA/";
    const std::string outB = h.dir.str() + "/outB/";
    std::string orphan, left, right;
};

// The second drop completes inside the first batch's question: it neither
// changes the running batch nor runs inside it, and then runs once, into its
// own directory.
TEST_F(DropQueueTest, ADropCompletedWhileABatchAsksWaitsForItsOwnBatch)
{
    std::vector<std::string> asked;
    std::string directoryWhileAsked;
    std::size_t collectedAfterSecondDrop = 99;
    BoxHandler boxes([&](const MessageBoxRequest& request) {
        asked.push_back(request.text);
        drops.setDropDirectory(outB);
        drops.fileDropped(right);
        drops.dropComplete();
        directoryWhileAsked = drops.dropDirectory();
        collectedAfterSecondDrop = drops.collectedFiles().size();
        return MessageResult::ok;
    });

    drops.setDropDirectory(outA);
    drops.fileDropped(orphan);
    drops.fileDropped(left);
    drops.fileDropped(left);
    EXPECT_EQ(drops.collectedFiles().size(), 2u);
    drops.dropComplete();

    ASSERT_EQ(asked.size(), 1u) << "the first batch ran once";
    EXPECT_NE(asked[0].find("a.002"), std::string::npos);
    EXPECT_EQ(directoryWhileAsked, outA) << "the running batch keeps its directory";
    EXPECT_EQ(collectedAfterSecondDrop, 0u);
    EXPECT_EQ(drops.dropDirectory(), outB) << "between batches: the directory set last";
    EXPECT_EQ(h.host.jobs.aUUEncodeList.size(), 2u) << "both batches have run";

    // Only the report that takes the last job away says so.
    EXPECT_EQ(drainReports(), (std::vector<bool>{false, true}));
    // Each batch's encoding went into its own directory.
    for (const auto& [directory, initial] : {std::pair{outA, 'z'}, std::pair{outB, 'r'}}) {
        const std::vector<std::string> names = namesIn(directory);
        ASSERT_EQ(names.size(), 1u) << directory;
        EXPECT_EQ(names[0][0], initial) << names[0];
    }

    // A drop without files runs no batch and asks nothing.
    drops.dropComplete();
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_TRUE(h.host.jobs.empty());
}

// A failure that escapes a batch ends that batch alone: it is shown in a box
// no window owns (or through the host's own hook), and the next drop runs.
TEST_F(DropQueueTest, AFailureEndsItsBatchIsShownAndTheNextDropRuns)
{
    std::vector<MessageBoxRequest> shown;
    BoxHandler boxes([&](const MessageBoxRequest& request) -> MessageResult {
        if (request.text.find("a.002") != std::string::npos)
            throw IAccessError("no such text");
        shown.push_back(request);
        return MessageResult::ok;
    });
    drops.setDropDirectory(outA);
    drops.fileDropped(orphan);
    drops.dropComplete();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "no such text");
    EXPECT_EQ(shown[0].title,
              "ProcessFiles( droppedFiles, &ProgressSetCanvas, this, container, aUUDecodeSet, aUUEncodeList )");
    EXPECT_EQ(shown[0].owner, nullptr);
    EXPECT_EQ(shown[0].icon, platform::MessageIcon::none);
    EXPECT_EQ(shown[0].buttons, platform::MessageButtons::ok);

    drops.fileDropped(left);
    drops.dropComplete();
    EXPECT_EQ(h.host.jobs.aUUEncodeList.size(), 1u);
    EXPECT_EQ(drainReports(), std::vector<bool>{true});

    // A host with a hook of its own shows the failure there instead.
    std::vector<std::string> hooked;
    DropQueue::Hooks hooks;
    hooks.showFailure = [&](const std::string& text) { hooked.push_back(text); };
    HeadlessJobHost quiet(outA, std::move(hooks));
    quiet.drops.fileDropped(orphan);
    quiet.drops.dropComplete();
    EXPECT_EQ(hooked, std::vector<std::string>{"no such text"});
    EXPECT_EQ(shown.size(), 1u);
}

} // namespace
