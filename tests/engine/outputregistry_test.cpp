#include "engine/jobfiles.h"
#include "engine/outputbatch.h"
#include "engine/outputregistry.h"
#include "support/fixtures.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

using testing_support::TempDir;

TEST(OutputRegistry, AClaimReleasesTheKeyItWasMadeUnder)
{
    // The link to the directory changes while the claim is held; the file
    // first claimed must still come free.
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "a");
    std::filesystem::create_directories(dir.path() / "b");
    const auto link = dir.path() / "current";
    std::filesystem::create_directory_symlink("a", link);
    {
        JobFiles job(nullptr, "job");
        OutputClaim claim = job.ClaimOutput((link / "x").string());
        ASSERT_TRUE(claim);
        EXPECT_TRUE(OutputRegistry::IsClaimed((dir.path() / "a" / "x").string()));
        std::filesystem::remove(link);
        std::filesystem::create_directory_symlink("b", link);
    }
    EXPECT_FALSE(OutputRegistry::IsClaimed((dir.path() / "a" / "x").string()));
}

TEST(OutputRegistry, WhoseFilesBlockAClaim)
{
    TempDir dir;
    const std::string path = dir.str() + "/f";
    auto batch = OutputBatch::Start();
    auto job = std::make_unique<JobFiles>(batch, "me");

    // Not the job's own outputs, but its own input.
    {
        OutputClaim first = job->ClaimOutput(path);
        ASSERT_TRUE(first);
        job->Keep(std::move(first));
        EXPECT_FALSE(job->InUse(path));
    }
    JobFiles reader(batch, "reader");
    reader.AddInput(dir.str() + "/in");
    EXPECT_TRUE(reader.InUse(dir.str() + "/in")) << "its own input";

    // Another job of the batch: blocked while the first runs and after it ended.
    JobFiles sibling(batch, "sibling");
    std::string other;
    EXPECT_FALSE(sibling.ClaimOutput(path, &other));
    EXPECT_EQ(other, "me");
    job.reset();
    EXPECT_TRUE(sibling.InUse(path));

    // A job of a later batch: what the ended job wrote stays its own for the
    // rest of the run.
    JobFiles later(nullptr, "later");
    EXPECT_TRUE(later.InUse(dir.str() + "/in")) << "a running job's input";
    EXPECT_FALSE(later.ClaimOutput(path));
}

TEST(OutputRegistry, SeveralPathsAreClaimedAllOrNone)
{
    TempDir dir;
    JobFiles holder(nullptr, "holder");
    holder.AddInput(dir.str() + "/p.002");
    JobFiles job(nullptr, "job");
    std::size_t refused = 99;
    std::string other;
    EXPECT_TRUE(job.ClaimOutputs({dir.str() + "/p.000", dir.str() + "/p.001", dir.str() + "/p.002"}, &refused, &other)
                    .empty());
    EXPECT_EQ(refused, 2u);
    EXPECT_EQ(other, "holder");
    EXPECT_FALSE(OutputRegistry::IsClaimed(dir.str() + "/p.000"));
    EXPECT_EQ(job.ClaimOutputs({dir.str() + "/p.000", dir.str() + "/p.001"}).size(), 2u);
}

} // namespace
