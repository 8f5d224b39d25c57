#include "engine/outputfile.h"

#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

using testing_support::readFile;
using testing_support::TempDir;

namespace {

std::uintmax_t sizeOnDisk(const std::string& path)
{
    return std::filesystem::file_size(path);
}

// A FIFO in the directory with a reader that holds it open, so a writer's
// open does not fail for want of one.
struct ReadFifo {
    explicit ReadFifo(const TempDir& dir) : path(dir.str() + "/fifo")
    {
        if (::mkfifo(path.c_str(), 0600) == 0)
            reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    ~ReadFifo()
    {
        if (reader >= 0)
            ::close(reader);
    }
    ReadFifo(const ReadFifo&) = delete;
    ReadFifo& operator=(const ReadFifo&) = delete;
    std::string path;
    int reader = -1;
};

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

// The status flags of this process's descriptor open for writing on
// `path`, as /proc tells them; -1 when there is none.
long writerFlagsOf(const std::string& path)
{
    const std::filesystem::path file = std::filesystem::canonical(path);
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error) != file)
            continue;
        std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
        for (std::string field, value; info >> field >> value;) {
            if (field != "flags:")
                continue;
            const long flags = std::stol(value, nullptr, 8);
            if ((flags & O_ACCMODE) == O_WRONLY)
                return flags;
        }
    }
    return -1;
}

TEST(OutputFile, AFifoOutputIsWrittenWithBlockingWrites)
{
    // Opened without waiting for a reader, but then written as any file:
    // a full pipe must hold the writes back, not fail them.
    TempDir dir;
    const ReadFifo fifo(dir);
    ASSERT_GE(fifo.reader, 0);
    OutputFile out;
    ASSERT_EQ(out.open(fifo.path), OutputFile::OpenResult::opened);
    const long flags = writerFlagsOf(fifo.path);
    EXPECT_NE(flags, -1);
    EXPECT_EQ(flags & O_NONBLOCK, 0);
    out.close();
}

// A file written in place and not kept (an encoder's part cut short) is
// removed, open or closed, but only while its name still holds it: never a
// file put there since, nor a FIFO the output was written to.
TEST(OutputFile, DiscardRemovesAFileWrittenInPlaceAndNothingElse)
{
    TempDir dir;
    const std::string path = dir.str() + "/part";
    for (const bool closedFirst : {false, true}) {
        OutputFile out;
        ASSERT_EQ(out.open(path, OutputFile::FlushMode::perLine), OutputFile::OpenResult::opened);
        out.writeLine("M data");
        if (closedFirst)
            out.close();
        out.discard();
        EXPECT_FALSE(std::filesystem::exists(path)) << closedFirst;
        EXPECT_FALSE(out.isOpen());
    }

    OutputFile replaced;
    ASSERT_EQ(replaced.open(path, OutputFile::FlushMode::perLine), OutputFile::OpenResult::opened);
    replaced.writeLine("M data");
    std::filesystem::rename(dir.write("other", "the user's"), path);
    replaced.discard();
    EXPECT_EQ(readFile(path), "the user's");

    const ReadFifo fifo(dir);
    ASSERT_GE(fifo.reader, 0);
    OutputFile piped;
    ASSERT_EQ(piped.open(fifo.path), OutputFile::OpenResult::opened);
    piped.discard();
    EXPECT_TRUE(std::filesystem::is_fifo(fifo.path));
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

TEST(OutputFile, AGrowingBufferKeepsEveryByteInOrder)
{
    // The buffer must grow, flush and pass large blocks through whatever
    // comes: one small block, small ones then a larger one, blocks past its
    // most, a block of its full size between small ones.
    struct Case {
        std::vector<std::size_t> writes;
    };
    const std::vector<Case> cases{
        {{1024}},
        {{7, 7, 7, 4096}},
        {{3000, 3000, 300 * 1024, 5}},
        {{100, 256 * 1024, 1}},
    };
    TempDir dir;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string path = dir.str() + "/sized" + std::to_string(i);
        OutputFile out;
        ASSERT_EQ(out.open(path), OutputFile::OpenResult::opened);
        std::string expected;
        for (const std::size_t size : cases[i].writes) {
            std::string block(size, '\0');
            for (std::size_t j = 0; j < size; ++j)
                block[j] = static_cast<char>('a' + (expected.size() + j) % 23);
            ASSERT_TRUE(out.write(block)) << i;
            expected += block;
        }
        EXPECT_TRUE(out.close()) << i;
        EXPECT_TRUE(readFile(path) == expected) << i;
    }
}

TEST(OutputFile, CommitRenamesOverWhatMayBeReplacedOnly)
{
    // What stands under the final name when the unfinished file takes it.
    enum class Standing { nothing, file, protectedFile, directory, link, linkToProtected };
    struct Case {
        Standing standing;
        bool committed;
        int error;
    };
    const std::vector<Case> cases{
        {Standing::nothing, true, 0},
        {Standing::file, true, 0},
        {Standing::protectedFile, false, 0},
        {Standing::directory, false, EISDIR},
        {Standing::link, true, 0},
        {Standing::linkToProtected, false, 0},
    };
    for (const OutputFile::NameSync sync : {OutputFile::NameSync::withDirectory, OutputFile::NameSync::fileOnly}) {
        for (const Case& c : cases) {
            const int index = static_cast<int>(c.standing);
            TempDir dir;
            const std::string finalPath = dir.str() + "/out.bin";
            const std::string elsewhere = dir.write("elsewhere", "linked to");
            switch (c.standing) {
            case Standing::nothing:
                break;
            case Standing::file:
            case Standing::protectedFile:
                dir.write("out.bin", "older");
                break;
            case Standing::directory:
                std::filesystem::create_directory(finalPath);
                break;
            case Standing::link:
            case Standing::linkToProtected:
                ASSERT_EQ(::symlink(elsewhere.c_str(), finalPath.c_str()), 0);
                break;
            }
            // What the name leads to, a link followed.
            FileIdentity standing;
            const bool stands = c.standing != Standing::nothing && identityOf(finalPath, standing);
            const bool guarded = c.standing == Standing::protectedFile || c.standing == Standing::linkToProtected;
            const auto protect = [&](const FileIdentity& identity) { return guarded && stands && identity == standing; };

            OutputFile out;
            ASSERT_EQ(out.openUnfinished(finalPath), OutputFile::OpenResult::opened) << index;
            const std::string unfinishedPath = out.path();
            ASSERT_TRUE(out.write("decoded"));
            OutputFile::Refusal refusal = OutputFile::Refusal::none;
            EXPECT_EQ(out.commit(protect, {true, std::nullopt}, &refusal, sync), c.committed) << index;
            EXPECT_EQ(refusal == OutputFile::Refusal::protectedFile, guarded) << index;
            EXPECT_EQ(out.error(), c.error) << index;
            if (c.committed) {
                EXPECT_EQ(out.path(), finalPath) << index;
                EXPECT_FALSE(std::filesystem::exists(unfinishedPath)) << index;
                EXPECT_FALSE(std::filesystem::is_symlink(finalPath)) << index;
                EXPECT_EQ(readFile(finalPath), "decoded") << index;
            } else {
                EXPECT_TRUE(std::filesystem::exists(unfinishedPath)) << index;
                out.discard();
                EXPECT_FALSE(std::filesystem::exists(unfinishedPath)) << index;
                if (c.standing == Standing::protectedFile)
                    EXPECT_EQ(readFile(finalPath), "older") << index;
                else if (c.standing == Standing::linkToProtected)
                    EXPECT_TRUE(std::filesystem::is_symlink(finalPath)) << index;
                else
                    EXPECT_TRUE(std::filesystem::is_directory(finalPath)) << index;
            }
            EXPECT_EQ(readFile(elsewhere), "linked to") << index;
        }
    }

    // Without the setting only the file the overwrite answer was about is
    // replaced: another one found under the name is left, and the
    // unfinished file waits for the question and another try.
    TempDir dir;
    const std::string finalPath = dir.write("out.bin", "theirs");
    FileIdentity theirs;
    ASSERT_TRUE(identityOf(finalPath, theirs));
    OutputFile out;
    ASSERT_EQ(out.openUnfinished(finalPath), OutputFile::OpenResult::opened);
    ASSERT_TRUE(out.write("decoded"));
    OutputFile::Refusal refusal = OutputFile::Refusal::none;
    EXPECT_FALSE(out.commit({}, {false, out.identity()}, &refusal));
    EXPECT_EQ(refusal, OutputFile::Refusal::taken);
    EXPECT_EQ(out.takenBy(), theirs);
    EXPECT_EQ(out.error(), 0);
    EXPECT_EQ(readFile(finalPath), "theirs");
    EXPECT_TRUE(out.commit({}, {false, theirs}, &refusal));
    EXPECT_EQ(readFile(finalPath), "decoded");
}

} // namespace
