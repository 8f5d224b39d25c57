#include "engine/outputfile.h"

#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using testing_support::readFile;
using testing_support::TempDir;

namespace {

std::uintmax_t sizeOnDisk(const std::string& path)
{
    return std::filesystem::file_size(path);
}

TEST(OutputFile, PerLineModeReachesTheDiskLineByLine)
{
    TempDir dir;
    const std::string path = dir.str() + "/lines";
    OutputFile out;
    ASSERT_EQ(out.open(path, OutputFile::FlushMode::perLine), OutputFile::OpenResult::opened);
    ASSERT_TRUE(out.writeLine("first"));
    EXPECT_EQ(sizeOnDisk(path), 7u);
    ASSERT_TRUE(out.writeLine(""));
    EXPECT_EQ(sizeOnDisk(path), 9u);
    EXPECT_EQ(out.bytesWritten(), 9u);
    EXPECT_TRUE(out.close());
    EXPECT_EQ(readFile(path), "first\r\n\r\n");
}

TEST(OutputFile, BufferedModeHoldsDataUntilFlushOrClose)
{
    TempDir dir;
    const std::string path = dir.write("buffered", "old contents that must go");
    OutputFile out;
    ASSERT_EQ(out.open(path), OutputFile::OpenResult::opened);
    EXPECT_EQ(sizeOnDisk(path), 0u);
    ASSERT_TRUE(out.write("abc"));
    EXPECT_EQ(sizeOnDisk(path), 0u);
    ASSERT_TRUE(out.flush());
    EXPECT_EQ(sizeOnDisk(path), 3u);
    // A write larger than the buffer goes through whole and in order.
    const std::string big(1 << 20, 'z');
    ASSERT_TRUE(out.write("d"));
    ASSERT_TRUE(out.write(big));
    EXPECT_TRUE(out.flush());
    // One as large as the buffer, with nothing held, is on disk at once.
    ASSERT_TRUE(out.write(big));
    EXPECT_EQ(sizeOnDisk(path), 4u + 2 * big.size());
    EXPECT_TRUE(out.close());
    EXPECT_EQ(readFile(path), "abcd" + big + big);
}

TEST(OutputFile, ReplacesASymbolicLinkInsteadOfWritingThroughIt)
{
    TempDir dir;
    const std::string victim = dir.write("victim", "keep me");
    const std::string path = dir.str() + "/out";
    ASSERT_EQ(::symlink(victim.c_str(), path.c_str()), 0);
    OutputFile out;
    ASSERT_EQ(out.open(path), OutputFile::OpenResult::opened);
    out.write("new");
    EXPECT_TRUE(out.close());
    EXPECT_EQ(readFile(victim), "keep me");
    EXPECT_FALSE(std::filesystem::is_symlink(path));
    EXPECT_EQ(readFile(path), "new");
}

TEST(OutputFile, ProtectedFileIsNeitherOpenedNorEmptied)
{
    TempDir dir;
    const std::string input = dir.write("input", "precious");
    const std::string alias = dir.str() + "/alias";
    ASSERT_EQ(::link(input.c_str(), alias.c_str()), 0);
    FileIdentity identity;
    ASSERT_TRUE(identityOf(input, identity));
    OutputFile out;
    EXPECT_EQ(out.open(alias, OutputFile::FlushMode::buffered, {identity}), OutputFile::OpenResult::protectedFile);
    EXPECT_FALSE(out.isOpen());
    EXPECT_EQ(readFile(input), "precious");
}

TEST(OutputFile, FailuresStickWithTheirErrno)
{
    TempDir dir;
    OutputFile missing;
    EXPECT_EQ(missing.open(dir.str() + "/no/such/dir/x"), OutputFile::OpenResult::failed);
    EXPECT_EQ(missing.error(), ENOENT);
    EXPECT_FALSE(missing.write("x"));
    EXPECT_FALSE(missing.close());

    // A device without room: every write fails with ENOSPC.
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    OutputFile full;
    ASSERT_EQ(full.open("/dev/full", OutputFile::FlushMode::perLine), OutputFile::OpenResult::opened);
    EXPECT_FALSE(full.writeLine("line"));
    EXPECT_EQ(full.error(), ENOSPC);
    EXPECT_FALSE(full.good());
    EXPECT_FALSE(full.writeLine("more"));
    EXPECT_FALSE(full.close());
    EXPECT_EQ(full.errorText(), "No space left on device");
}

} // namespace
