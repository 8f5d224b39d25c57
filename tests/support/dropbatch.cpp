/*
 * Drops a set of files as one ProcessFiles batch on an encode harness, with delete-source on, no
 * file-order question and overwriting allowed. It then collects every job that finishes and
 * reports what was left behind.
 */
#include "support/dropbatch.h"

#include "engine/processfiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace testing_support {

DropOutcome dropBatch(EncodeHarness& h, const std::vector<DroppedFile>& files)
{
    // This counter, shared by every call in the process, gives each batch its own drop and output
    // directories (drop1 and decoded1, then drop2 and decoded2), because earlier outputs stay in
    // place.
    static unsigned batches = 0;
    ++batches;
    const std::string dropDir = h.dir.str() + "/drop" + std::to_string(batches) + "/";
    DropOutcome outcome;
    outcome.outDir = h.dir.str() + "/decoded" + std::to_string(batches) + "/";
    std::filesystem::create_directories(dropDir);
    std::filesystem::create_directories(outcome.outDir);
    std::set<std::string> dropped;
    for (const DroppedFile& file : files)
        dropped.insert(h.dir.write(dropDir.substr(h.dir.str().size() + 1) + file.name, file.bytes));

    h.profile->SetDecodeDeleteSource(1);
    h.profile->SetDecodeConfirmFileOrder(0);
    h.profile->SetDecodeOverwriteFiles(1);
    h.host.setDropDirectory(outcome.outDir);
    const std::size_t boxesBefore = h.boxes.shown().size();
    {
        // The batch object lives only inside this block; its jobs are collected from the host
        // after it is gone.
        ProcessFiles batch(dropped, &h.host, nullptr, h.host.jobs.aUUDecodeSet, h.host.jobs.aUUEncodeList);
    }
    // Each finished decode is recorded with its group's key and its result; any other kind of
    // finished job counts as an encode.
    EXPECT_TRUE(h.host.waitForJobs(std::chrono::minutes(2), [&](const HeadlessJobHost::FinishedJob& job) {
        if (const auto* decode = std::get_if<UUDecode*>(&job))
            outcome.decodes.emplace_back((*decode)->decodeGroup().Key(), (*decode)->result());
        else
            ++outcome.encodes;
    }));
    // The drop directory goes back to the harness's output directory for the jobs that come later.
    h.host.setDropDirectory(h.outDir);

    const auto shown = h.boxes.shown();
    for (std::size_t i = boxesBefore; i < shown.size(); ++i)
        outcome.messages.push_back(shown[i].text);
    // Counts the dropped files that still exist, which delete-source would otherwise have removed.
    for (const std::string& path : dropped)
        outcome.sourcesLeft += std::filesystem::exists(path) ? 1 : 0;
    return outcome;
}

} // namespace testing_support
