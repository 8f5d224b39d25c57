#include "engine/jobfiles.h"
#include "engine/outputregistry.h"
#include "engine/outputfile.h"
#include "support/fixtures.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using testing_support::TempDir;

TEST(OutputRegistry, AClaimReleasesTheKeyItWasMadeUnder)
{
    // The link to the directory changes while the claim is held; the file
    // first claimed must still come free. A name claimed after the change
    // lies in the directory the link names now, though the job's batch
    // resolved the link once before.
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "a");
    std::filesystem::create_directories(dir.path() / "b");
    const auto link = dir.path() / "current";
    std::filesystem::create_directory_symlink("a", link);
    {
        JobFiles job(nullptr, "job");
        OutputClaim claim = job.claimOutput((link / "x").string());
        ASSERT_TRUE(claim);
        EXPECT_TRUE(OutputRegistry::isClaimed((dir.path() / "a" / "x").string()));
        std::filesystem::remove(link);
        std::filesystem::create_directory_symlink("b", link);

        OutputClaim later = job.claimOutput((link / "y").string());
        ASSERT_TRUE(later);
        EXPECT_TRUE(OutputRegistry::isClaimed((dir.path() / "b" / "y").string()));
        EXPECT_FALSE(OutputRegistry::isClaimed((dir.path() / "a" / "y").string()));
        JobFiles other(nullptr, "other");
        EXPECT_TRUE(other.inUse((dir.path() / "b" / "y").string()));
    }
    EXPECT_FALSE(OutputRegistry::isClaimed((dir.path() / "a" / "x").string()));
}

TEST(OutputRegistry, WhoseFilesBlockAClaim)
{
    TempDir dir;
    const std::string path = dir.str() + "/f";
    auto batch = OutputBatch::start();
    auto job = std::make_unique<JobFiles>(batch, "me");

    // Not the job's own outputs, but its own input.
    {
        OutputClaim first = job->claimOutput(path);
        ASSERT_TRUE(first);
        job->keep(std::move(first));
        EXPECT_FALSE(job->inUse(path));
    }
    JobFiles reader(batch, "reader");
    reader.addInput(dir.str() + "/in");
    EXPECT_TRUE(reader.inUse(dir.str() + "/in")) << "its own input";

    // Another job of the batch: blocked while the first runs and after it ended.
    JobFiles sibling(batch, "sibling");
    std::string other;
    EXPECT_FALSE(sibling.claimOutput(path, &other));
    EXPECT_EQ(other, "me");
    job.reset();
    EXPECT_TRUE(sibling.inUse(path));

    // A job of a later batch: what the ended job wrote is an ordinary file.
    JobFiles later(nullptr, "later");
    EXPECT_TRUE(later.inUse(dir.str() + "/in")) << "a running job's input";
    EXPECT_TRUE(later.claimOutput(path));
}

// What counts is the file under an entry's name: once the name no longer
// holds it (removed, its number perhaps given to a new file; here moved to
// another name), the entry holds nothing by the file's identity.
TEST(OutputRegistry, AnEntryWhoseNameNoLongerHoldsItsFileHoldsNothing)
{
    TempDir dir;
    const std::string read = dir.write("read", "bytes");
    const std::string second = dir.str() + "/second";
    std::filesystem::create_hard_link(read, second);
    JobFiles reader(nullptr, "reader");
    reader.addInput(read);

    JobFiles writer(nullptr, "writer");
    std::string other;
    EXPECT_TRUE(writer.inUse(second, &other)) << "a second name of the file read";
    EXPECT_EQ(other, "reader");
    std::filesystem::remove(read);
    EXPECT_FALSE(writer.inUse(second)) << "the name read no longer holds the file";
    EXPECT_TRUE(writer.claimOutput(second));
}

TEST(OutputRegistry, SeveralPathsAreClaimedAllOrNone)
{
    TempDir dir;
    JobFiles holder(nullptr, "holder");
    holder.addInput(dir.str() + "/p.002");
    JobFiles job(nullptr, "job");
    std::size_t refused = 99;
    std::string other;
    EXPECT_TRUE(job.claimOutputs({dir.str() + "/p.000", dir.str() + "/p.001", dir.str() + "/p.002"}, &refused, &other)
                    .empty());
    EXPECT_EQ(refused, 2u);
    EXPECT_EQ(other, "holder");
    EXPECT_FALSE(OutputRegistry::isClaimed(dir.str() + "/p.000"));
    EXPECT_EQ(job.claimOutputs({dir.str() + "/p.000", dir.str() + "/p.001"}).size(), 2u);
}

TEST(OutputRegistry, ARunOfPartNamesMeetsSingleNamesAndOtherRuns)
{
    TempDir dir;
    const std::string d = dir.str() + "/";
    JobFiles single(nullptr, "single");
    OutputClaim held = single.claimOutput(d + "r.1500");
    ASSERT_TRUE(held);

    JobFiles job(nullptr, "job");
    std::uint32_t at = 0;
    std::string other;
    EXPECT_FALSE(job.claimRun(d, "r.", 1000, 1000, &at, &other)) << "r.1500 lies in the run";
    EXPECT_EQ(at, 1500u);
    EXPECT_EQ(other, "single");
    OutputClaim run = job.claimRun(d, "r.", 0, 1500);
    ASSERT_TRUE(run) << "r.000 to r.1499 are free";

    // Every name of the run is the job's: another job's single name or run
    // is refused, its own single name is not.
    JobFiles later(nullptr, "later");
    EXPECT_TRUE(later.inUse(d + "r.000"));
    EXPECT_TRUE(later.inUse(d + "r.999"));
    EXPECT_TRUE(later.inUse(d + "r.1499"));
    EXPECT_FALSE(later.inUse(d + "r.0999")) << "not a part number";
    EXPECT_FALSE(later.inUse(d + "r.1501"));
    EXPECT_FALSE(later.claimRun(d, "r.", 1400, 50, &at));
    EXPECT_EQ(at, 1400u);
    EXPECT_TRUE(job.claimOutput(d + "r.007"));
    EXPECT_TRUE(OutputRegistry::isClaimed(d + "r.1234"));
    run.release();
    EXPECT_FALSE(OutputRegistry::isClaimed(d + "r.1234"));
}

} // namespace

namespace {

// The rule in one table: who holds a file (the asking job itself, a job of
// its batch not yet started, running or finished, a job of another batch
// running or finished), as its input or as an output it wrote, against the
// spellings under which the asking job may meet the same file.
enum class Holder { sameJob, batchWaiting, batchRunning, batchFinished, otherRunning, otherFinished };
enum class Role { input, output };
enum class Spelling { identical, dotDot, linkedDirectory, hardLink, letterCase, nonAsciiCase };

const char* nameOf(Holder holder)
{
    static const char* const names[] = {"the same job", "a job of the batch not yet started",
                                        "a running job of the batch", "a finished job of the batch",
                                        "a running job of another batch", "a finished job of another batch"};
    return names[static_cast<int>(holder)];
}

const char* nameOf(Spelling spelling)
{
    static const char* const names[] = {"identical", "with ..", "through a linked directory", "a hard link",
                                        "in other letter case", "in other case of a letter beyond ASCII"};
    return names[static_cast<int>(spelling)];
}

// Whether the asking job may write the file: never what another job of
// its batch touches, what a queued or running job reads or writes, or its
// own input. What a finished job of another batch read or wrote is an
// ordinary file, left to the overwrite rules.
bool mayWrite(Holder holder, Role role)
{
    switch (holder) {
    case Holder::sameJob:
        return role == Role::output;
    case Holder::otherFinished:
        return true;
    default:
        return false;
    }
}

// Whether the asking job may delete the file as its source: not while
// another job still has to read it or writes it.
bool mayDelete(Holder holder)
{
    return holder == Holder::sameJob || holder == Holder::batchFinished || holder == Holder::otherFinished;
}

TEST(OutputRegistry, NoJobWritesOrDeletesWhatAnotherNeeds)
{
    TempDir plain;
    testing_support::CaseInsensitiveDir folding;
    if (!folding.mounted())
        std::cout << "[ SKIPPED  ] letter case on a case-insensitive file system: " << folding.why() << "\n";
    // vfat tells Ä from ä apart; exFAT, as on a USB stick, does not.
    testing_support::CaseInsensitiveDir exfat(testing_support::CaseInsensitiveDir::Kind::exfat);
    if (!exfat.mounted())
        std::cout << "[ SKIPPED  ] letter case beyond ASCII on exFAT: " << exfat.why() << "\n";

    int file = 0;
    for (const Spelling spelling : {Spelling::identical, Spelling::dotDot, Spelling::linkedDirectory,
                                    Spelling::hardLink, Spelling::letterCase, Spelling::nonAsciiCase}) {
        if ((spelling == Spelling::letterCase && !folding.mounted())
            || (spelling == Spelling::nonAsciiCase && !exfat.mounted()))
            continue;
        const std::string root = spelling == Spelling::letterCase ? folding.str()
            : spelling == Spelling::nonAsciiCase                  ? exfat.str()
                                                                  : plain.str() + "/";
        for (const Holder holder : {Holder::sameJob, Holder::batchWaiting, Holder::batchRunning,
                                    Holder::batchFinished, Holder::otherRunning, Holder::otherFinished}) {
            for (const Role role : {Role::input, Role::output}) {
                for (const bool deleting : {false, true}) {
                    SCOPED_TRACE(testing::Message() << nameOf(holder) << (role == Role::input ? " reads" : " wrote")
                                                    << " it; spelling " << nameOf(spelling)
                                                    << (deleting ? "; deleting" : "; writing"));
                    // A fresh file for every case.
                    const std::string dir = root + "d" + std::to_string(file++);
                    std::filesystem::create_directories(dir);
                    const std::string held = dir + (spelling == Spelling::nonAsciiCase ? "/Äpfel.bin" : "/Data.bin");
                    std::ofstream(held) << "held";
                    std::string asked = held;
                    switch (spelling) {
                    case Spelling::identical:
                        break;
                    case Spelling::dotDot:
                        asked = dir + "/../" + dir.substr(root.size()) + "/Data.bin";
                        break;
                    case Spelling::linkedDirectory:
                        std::filesystem::create_directory_symlink(dir, dir + "-link");
                        asked = dir + "-link/Data.bin";
                        break;
                    case Spelling::hardLink:
                        std::filesystem::create_hard_link(held, dir + "/Other.bin");
                        asked = dir + "/Other.bin";
                        break;
                    case Spelling::letterCase:
                        asked = dir + "/DATA.BIN";
                        break;
                    case Spelling::nonAsciiCase:
                        asked = dir + "/äPFEL.BIN";
                        break;
                    }

                    auto batch = OutputBatch::start();
                    const bool sameBatch = holder != Holder::otherRunning && holder != Holder::otherFinished;
                    auto asker = std::make_unique<JobFiles>(sameBatch ? batch : nullptr, "asker");
                    std::unique_ptr<JobFiles> other;
                    JobFiles& holding = holder == Holder::sameJob ? *asker : *(other = std::make_unique<JobFiles>(
                                                                                  sameBatch ? batch : nullptr, "holder"));
                    if (role == Role::input) {
                        holding.addInput(held);
                    } else {
                        OutputClaim claim = holding.claimOutput(held);
                        ASSERT_TRUE(claim);
                        FileIdentity identity;
                        ASSERT_TRUE(identityOf(held, identity));
                        holding.keep(std::move(claim), held, &identity);
                    }
                    if (holder == Holder::batchFinished || holder == Holder::otherFinished)
                        other.reset();
                    batch.reset();  // the jobs hold their batch

                    if (!deleting) {
                        EXPECT_EQ(static_cast<bool>(asker->claimOutput(asked)), mayWrite(holder, role));
                        continue;
                    }
                    asker->addInput(asked);
                    std::vector<std::pair<std::string, int>> failed;
                    const auto refusal = asker->DeleteSources({asked}, failed);
                    EXPECT_EQ(refusal.reason == JobFiles::SourceRefusal::none, mayDelete(holder));
                    EXPECT_EQ(std::filesystem::exists(asked), !mayDelete(holder));
                    EXPECT_TRUE(failed.empty());
                }
            }
        }
    }
}

} // namespace
