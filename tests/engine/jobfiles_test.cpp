/*
 * Tests how JobFiles tracks a job's inputs and its claimed output. An input is recorded with the
 * stat taken when it was added, so a different file later put under the same name no longer counts
 * as that input. A decode output is claimed through the job's batch, held by the job, then opened
 * and either kept or dropped. A table of changes made between the claim and the opening checks
 * what openOutput and keepOutput report for each. The last test checks that a claim outlives a job
 * that ended before opening its output.
 */
#include "engine/jobfiles.h"
#include "engine/outputfile.h"
#include "support/fixtures.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using testing_support::readFile;
using testing_support::TempDir;

TEST(JobFiles, AnInputIsRecognisedByWhatTheOpenFileIs)
{
    TempDir dir;
    const std::string path = dir.str() + "/part";
    std::ofstream(path) << "first";
    struct stat taken {};
    ASSERT_EQ(::stat(path.c_str(), &taken), 0);
    JobFiles job(nullptr, "job");
    job.addInput(path, taken);
    EXPECT_TRUE(job.isInputAsTaken(path, taken));
    EXPECT_TRUE(job.isInputAsTaken(path));
    // Five is the length of "first", the only input added.
    EXPECT_EQ(job.inputBytes(), 5u);

    // Another file put under the name: neither by the path nor as opened.
    const std::string other = dir.str() + "/other";
    std::ofstream(other) << "second";
    // The rename replaces the directory entry, so path now leads to a different inode than the one
    // recorded in taken.
    std::filesystem::rename(other, path);
    struct stat now {};
    ASSERT_EQ(::stat(path.c_str(), &now), 0);
    EXPECT_FALSE(job.isInputAsTaken(path, now));
    // Without a stat the call must look the name up itself, and it meets the replacement as well.
    EXPECT_FALSE(job.isInputAsTaken(path));
    EXPECT_FALSE(job.isInputAsTaken(dir.str() + "/unknown", taken)) << "not one of the job's inputs";
}

// The batch's claim of a decode output, with its look at the name, is what
// the job opens: whatever changed since is met at the opening, or where the
// output takes its name, as a look of the job's own would have met it.
TEST(JobFiles, AJobOpensWhatItsBatchClaimedAsItsOwnLookWould)
{
    using Result = JobFiles::Opening::Result;
    enum class Change { none, dropped, directoryRelinked, nameEnteredByAnother, linkToPartPut, linkToPartSeen };
    struct Case {
        const char* label;
        Change change;
        Result opened;
        Result kept;
    };
    const std::vector<Case> cases{
        {"nothing changed", Change::none, Result::done, Result::done},
        {"the output is dropped", Change::dropped, Result::done, Result::done},
        {"the directory link now leads elsewhere", Change::directoryRelinked, Result::done, Result::done},
        {"another batch entered the name", Change::nameEnteredByAnother, Result::othersFile, Result::done},
        {"a link to the job's part put under the name", Change::linkToPartPut, Result::done, Result::ownFile},
        {"a link to the job's part seen by the claim", Change::linkToPartSeen, Result::ownFile, Result::done},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        std::filesystem::create_directories(dir.path() / "a");
        std::filesystem::create_directories(dir.path() / "b");
        // cur is a relative link to a, and the job always names its output through it; named
        // spells out the real directory so the result can be checked after cur is relinked to b.
        std::filesystem::create_directory_symlink("a", dir.path() / "cur");
        const std::string part = dir.write("a/part", "part text");
        const std::string path = dir.str() + "/cur/out.bin";
        const std::string named = dir.str() + (c.change == Change::directoryRelinked ? "/b" : "/a") + "/out.bin";
        // Only in this case does the link to the part exist before the claim, so the claim's own
        // look at the name sees it.
        if (c.change == Change::linkToPartSeen)
            std::filesystem::create_symlink(part, named);

        JobFiles job(OutputBatch::start(), "job");
        struct stat partStatus {};
        ASSERT_EQ(::stat(part.c_str(), &partStatus), 0);
        job.addInput(part, partStatus);
        struct stat seen {};
        // seen receives what the claim found at the name.
        OutputClaim claim = job.claimJobOutput(path, nullptr, seen);
        ASSERT_TRUE(claim);
        job.holdJobOutput(std::move(claim));

        // another is a separate job with no batch; its inUse queries show whether the job's name
        // is still taken after each change.
        JobFiles another(nullptr, "another");
        switch (c.change) {
        case Change::directoryRelinked:
            std::filesystem::remove(dir.path() / "cur");
            std::filesystem::create_directory_symlink("b", dir.path() / "cur");
            break;
        case Change::nameEnteredByAnother:
            // Listing path among another's inputs makes the opening meet a name held by someone
            // else; the result then names "another".
            another.addInput(path);
            break;
        case Change::linkToPartPut:
            std::filesystem::create_symlink(part, named);
            break;
        default:
            break;
        }

        OutputFile out;
        JobFiles::OutputName name(path, JobFiles::OutputName::Writing::unfinished);
        const JobFiles::Opening opening = job.openOutput(out, std::move(name), OutputFile::FlushMode::buffered);
        EXPECT_EQ(opening.result, c.opened);
        if (opening.result == Result::othersFile) {
            EXPECT_EQ(opening.otherJob, "another");
        }
        if (opening) {
            ASSERT_TRUE(out.write("decoded"));
            if (c.change == Change::dropped) {
                job.dropOutput(out);
                EXPECT_FALSE(std::filesystem::exists(named));
                // Dropping removes the file but not the claim: the name stays the job's.
                EXPECT_TRUE(another.inUse(named)) << "the name stays the job's";
            } else {
                EXPECT_EQ(job.keepOutput(out, OutputFile::NameSync::fileOnly).result, c.kept);
            }
        }
        // In no case may a write through a link reach the job's part.
        EXPECT_EQ(readFile(part), "part text");
        // A file exists at named only when the output opened, was not dropped, and keepOutput
        // reported done.
        const bool written = opening && c.change != Change::dropped && c.kept == Result::done;
        if (written) {
            EXPECT_EQ(readFile(named), "decoded");
            EXPECT_TRUE(another.inUse(named)) << "written by a job that has not ended";
        } else if (c.change == Change::linkToPartPut || c.change == Change::linkToPartSeen) {
            EXPECT_TRUE(std::filesystem::is_symlink(named));
        }
    }
}

// A job that ends before it opens its output (its work failed first) leaves
// the name its batch claimed to the batch, as the job's other claims; no
// message names the job that has ended.
TEST(JobFiles, AClaimForAnOutputNeverOpenedStaysTheBatchs)
{
    TempDir dir;
    const std::string path = dir.str() + "/out.bin";
    auto batch = OutputBatch::start();
    {
        JobFiles job(batch, "job");
        struct stat seen {};
        OutputClaim claim = job.claimJobOutput(path, nullptr, seen);
        ASSERT_TRUE(claim);
        job.holdJobOutput(std::move(claim));
    }
    JobFiles sibling(batch, "sibling");
    std::string other = "not asked";
    EXPECT_TRUE(sibling.inUse(path, &other));
    // The name is reported in use, yet other is overwritten with an empty name, so no ended job is
    // named.
    EXPECT_EQ(other, "");
}

} // namespace
