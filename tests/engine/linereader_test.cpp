/*
 * Tests LineReader, which hands out a file's lines as string views. The cases check how it splits
 * text under a byte limit and a full-line rule, and how its end and fail states work. They also
 * cover tell and seek, and reading bytes it took over instead of a descriptor. Others pass a
 * descriptor on to a second reader, keep reserved views valid together, reach offsets past 32
 * bits, join a piece to the first line and open a HandedOnPart. Most cases write a file with
 * TempDir, open it and compare the lines readAll collects.
 */
#include "engine/linereader.h"

#include "support/casenames.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

using testing_support::TempDir;

namespace {

// Reads until readLine returns false or maxLines lines are held, so a reader that never stops
// still ends the test. Each view is copied into a string, so the collected text does not depend on
// the view outliving later reads.
std::vector<std::string> readAll(LineReader& reader, std::size_t limit, LineReader::FullLine rule,
                                 std::size_t maxLines = 100)
{
    std::vector<std::string> lines;
    std::string_view line;
    while (lines.size() < maxLines && reader.readLine(line, limit, rule))
        lines.emplace_back(line);
    return lines;
}

// One split case: the label names it in failure messages, text is the whole file, limit is the
// most bytes one line may give, rule says what a piece that exactly fills the limit does to the
// line end after it, and lines are the expected results.
struct SplitCase {
    const char* label;
    std::string text;
    std::size_t limit;
    LineReader::FullLine rule;
    std::vector<std::string> lines;
};

class LineReaderSplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(LineReaderSplitTest, HandsOutLines)
{
    const SplitCase& c = GetParam();
    TempDir dir;
    // 4096 bytes is far more than any case's text, so the reader holds the whole file and the
    // adoption below can take it.
    LineReader reader(4096);
    ASSERT_TRUE(reader.open(dir.write("f", c.text)));
    EXPECT_EQ(readAll(reader, c.limit, c.rule), c.lines) << c.label;
    // The read that returned false leaves the reader failed as well as at its end, as a stream
    // does.
    EXPECT_TRUE(reader.failed());
    EXPECT_TRUE(reader.atEnd());

    // The same bytes taken over whole, as a batch hands a small part to its
    // job, read the same.
    ASSERT_TRUE(reader.holdsWholeFile()) << c.label;
    const std::string_view whole = reader.wholeFile();
    LineReader adopted(4096);
    // The adopted reader gets a copy of the same bytes and the first reader's status, and must
    // split them the same way.
    adopted.adopt(platform::IoBuffer::copyOf(whole), *reader.status());
    EXPECT_TRUE(adopted.isOpen());
    EXPECT_EQ(readAll(adopted, c.limit, c.rule), c.lines) << c.label;
    EXPECT_TRUE(adopted.failed());
    EXPECT_TRUE(adopted.atEnd());
    EXPECT_FALSE(adopted.shrank());
}

using FL = LineReader::FullLine;
// Four bytes, exactly the limit of 4 the cases below use.
const std::string x4 = "xxxx";

// Worked cases: "xxxxy\r\nz" with limit 4 gives "xxxx", "y", "z". With endsLine a piece of exactly
// 4 bytes takes its CR LF with it, but with leavesEmptyLine that line end comes back as an empty
// line. A byte-order mark is skipped only at the start, and a CR is text unless it comes before LF
// or ends the file.
INSTANTIATE_TEST_SUITE_P(Cases, LineReaderSplitTest, ::testing::Values(
    SplitCase{"empty file", "", 4, FL::endsLine, {}},
    SplitCase{"no line end", "abc", 4, FL::endsLine, {"abc"}},
    SplitCase{"LF and CR LF", "a\nb\r\nc\n", 4, FL::endsLine, {"a", "b", "c"}},
    SplitCase{"lone CR is text", "a\rb\r\n\r\r", 4, FL::endsLine, {"a\rb", "\r"}},
    SplitCase{"CR at the end of the file ends the line", "ab\r", 4, FL::endsLine, {"ab"}},
    SplitCase{"byte-order mark at the start", "\xEF\xBB\xBF" "ab\n\xEF\xBB\xBF\n", 4, FL::endsLine,
              {"ab", "\xEF\xBB\xBF"}},
    SplitCase{"byte-order mark alone", "\xEF\xBB\xBF", 4, FL::endsLine, {}},
    SplitCase{"two bytes of a mark are text", "\xEF\xBB", 4, FL::endsLine, {"\xEF\xBB"}},
    SplitCase{"CR CR LF keeps one CR", "a\r\r\n", 4, FL::endsLine, {"a\r"}},
    SplitCase{"empty lines", "\n\r\n\n", 4, FL::endsLine, {"", "", ""}},
    SplitCase{"NUL bytes are text", std::string("a\0b\n\0\n", 6), 4, FL::endsLine,
              {std::string("a\0b", 3), std::string("\0", 1)}},
    SplitCase{"exactly the limit", x4 + "\r\n" + x4 + "\n", 4, FL::endsLine, {x4, x4}},
    SplitCase{"one over the limit", x4 + "y\r\nz", 4, FL::endsLine, {x4, "y", "z"}},
    SplitCase{"long line in pieces", "abcdefghij\n", 4, FL::endsLine, {"abcd", "efgh", "ij"}},
    SplitCase{"limit leaves an empty line", x4 + "\r\n" + "ab\n", 4, FL::leavesEmptyLine, {x4, "", "ab"}},
    SplitCase{"limit at the end of file", x4, 4, FL::leavesEmptyLine, {x4}},
    SplitCase{"over the limit at the end", "abcdef", 4, FL::endsLine, {"abcd", "ef"}}),
                         testing_support::ByLabel());

// One default-constructed reader is reopened three times, and each open starts from a fresh state.
TEST(LineReader, EndAndFailStatesFollowAStream)
{
    TempDir dir;
    LineReader reader;
    std::string_view line;

    ASSERT_TRUE(reader.open(dir.write("terminated", "a\n")));
    ASSERT_TRUE(reader.readLine(line, 254));
    // After "a\n" the reader has not yet met the end of the file.
    EXPECT_TRUE(reader.good()) << "a line end before the end of file leaves the reader good";
    EXPECT_FALSE(reader.readLine(line, 254));
    EXPECT_TRUE(reader.atEnd() && reader.failed());

    ASSERT_TRUE(reader.open(dir.write("open-ended", "a\nb")));
    ASSERT_TRUE(reader.readLine(line, 254));
    ASSERT_TRUE(reader.readLine(line, 254));
    EXPECT_EQ(line, "b");
    EXPECT_TRUE(reader.atEnd());
    // "b" runs into the end of the file, so the reader is at its end but not failed.
    EXPECT_FALSE(reader.failed()) << "the last line without a line end is still a line";

    // A failed open keeps the errno, and later reads are refused.
    EXPECT_FALSE(reader.open(dir.str() + "/missing"));
    EXPECT_TRUE(reader.failed());
    EXPECT_EQ(reader.error(), ENOENT);
    EXPECT_FALSE(reader.readLine(line, 254));
}

TEST(LineReader, ReadErrorFailsWithItsErrno)
{
    TempDir dir;
    LineReader reader;
    std::string_view line;
    // A read-only open of a directory succeeds; only the read fails.
    ASSERT_TRUE(reader.open(dir.str()));  // a directory opens, but cannot be read
    EXPECT_FALSE(reader.readLine(line, 254));
    EXPECT_TRUE(reader.failed());
    EXPECT_EQ(reader.error(), EISDIR);
}

// There are 5000 lines alternating LF and CR LF endings. tell is taken before each read, and the
// seeks jump backward and forward in no order.
TEST(LineReader, TellAndSeekReturnToLines)
{
    TempDir dir;
    std::string text;
    for (int i = 0; i < 5000; ++i)
        text += "line " + std::to_string(i) + (i % 2 ? "\r\n" : "\n");
    // A buffer far smaller than the file makes seeks leave the buffer too.
    LineReader reader(4096);
    ASSERT_TRUE(reader.open(dir.write("f", text)));
    std::vector<std::int64_t> offsets;
    std::string_view line;
    for (int i = 0; i < 5000; ++i) {
        offsets.push_back(reader.tell());
        ASSERT_TRUE(reader.readLine(line, 254));
    }
    // The reader is exhausted here, so each seek below must also clear the end state.
    ASSERT_FALSE(reader.readLine(line, 254));
    for (int i : {4999, 0, 2500, 2501, 17, 4000}) {
        ASSERT_TRUE(reader.seek(offsets[i]));
        EXPECT_TRUE(reader.good()) << "a seek clears the end state";
        ASSERT_TRUE(reader.readLine(line, 254));
        EXPECT_EQ(line, "line " + std::to_string(i));
    }
}

// A reader over bytes taken over has no descriptor: it seeks within them,
// tells what fstat said of the file then, and a seek past their end fails
// without an errno.
TEST(LineReader, AdoptedBytesSeekWithinThemselves)
{
    TempDir dir;
    LineReader first(4096);
    ASSERT_TRUE(first.open(dir.write("f", "one\ntwo\r\nthree")));
    std::string_view line;
    ASSERT_TRUE(first.readLine(line, 254));
    ASSERT_TRUE(first.holdsWholeFile());
    const std::string_view whole = first.wholeFile();
    // The default buffer size is enough here; the reader only adopts bytes and never reads a
    // descriptor.
    LineReader reader;
    reader.adopt(platform::IoBuffer::copyOf(whole), *first.status());
    ASSERT_NE(reader.status(), nullptr);
    EXPECT_EQ(reader.status()->st_ino, first.status()->st_ino);
    EXPECT_EQ(reader.descriptor(), -1);
    ASSERT_TRUE(reader.readLine(line, 254));
    // After "one\n" this is offset 4, the start of "two".
    const std::int64_t second = reader.tell();
    EXPECT_EQ(readAll(reader, 254, LineReader::FullLine::endsLine), (std::vector<std::string>{"two", "three"}));
    ASSERT_TRUE(reader.seek(second));
    ASSERT_TRUE(reader.readLine(line, 254));
    EXPECT_EQ(line, "two");
    // 100 is past the 14 adopted bytes.
    EXPECT_FALSE(reader.seek(100));
    EXPECT_EQ(reader.error(), 0);
    // After close, reads are refused.
    reader.close();
    EXPECT_FALSE(reader.isOpen());
    EXPECT_FALSE(reader.readLine(line, 254));
}

// A regular file is read at offsets, so the descriptor of a reader that
// has read (and sought) in it can be handed to another reader, which reads
// it from its start, as a batch hands a part it classified to its job.
TEST(LineReader, AHandedOnDescriptorIsReadFromTheStart)
{
    TempDir dir;
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "line " + std::to_string(i) + "\n";
    LineReader first(4096);
    ASSERT_TRUE(first.open(dir.write("f", text)));
    std::string_view line;
    for (int i = 0; i < 1500; ++i)
        ASSERT_TRUE(first.readLine(line, 254));
    ASSERT_TRUE(first.seek(first.tell() + 100));
    const ino_t inode = first.status()->st_ino;
    LineReader second(4096);
    // takeDescriptor leaves the first reader closed.
    ASSERT_TRUE(second.open(first.takeDescriptor()));
    EXPECT_FALSE(first.isOpen());
    ASSERT_NE(second.status(), nullptr);
    EXPECT_EQ(second.status()->st_ino, inode);
    // The cap of 3000 is above 2000, so extra lines from a misread would show in the size check.
    const auto lines = readAll(second, 254, LineReader::FullLine::endsLine, 3000);
    ASSERT_EQ(lines.size(), 2000u);
    EXPECT_EQ(lines.front(), "line 0");
    EXPECT_EQ(lines.back(), "line 1999");
    // An empty FileDescriptor does not open.
    EXPECT_FALSE(LineReader().open(platform::FileDescriptor()));
}

// There are 2000 lines of 60 letters plus CR LF. With limit 254 a line needs at most 254 + 2
// bytes, so reserve(8 * 256) covers eight lines. The 250 batches of eight read every line, and all
// eight views are checked only after the last read of their batch.
TEST(LineReader, ReservedViewsStayValidTogether)
{
    TempDir dir;
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += std::string(60, static_cast<char>('A' + i % 26)) + "\r\n";
    LineReader reader(4096);
    ASSERT_TRUE(reader.open(dir.write("f", text)));
    for (int batch = 0; batch < 250; ++batch) {
        reader.reserve(8 * 256);
        std::string_view views[8];
        for (auto& view : views)
            ASSERT_TRUE(reader.readLine(view, 254));
        for (int k = 0; k < 8; ++k)
            ASSERT_EQ(views[k], std::string(60, static_cast<char>('A' + (batch * 8 + k) % 26)));
    }
}

TEST(LineReader, OffsetsPastFourGibibytes)
{
    TempDir dir;
    const std::string path = dir.str() + "/sparse";
    // 5 GiB + 3 lies past what 32 bits can hold.
    const std::int64_t far = (std::int64_t{5} << 30) + 3;
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        // The leading LF sits at far - 1, so the line "far away" starts exactly at far, and the
        // file is sparse up to there.
        ASSERT_EQ(::pwrite(fd, "\nfar away\n", 10, far - 1), 10);
        ::close(fd);
    }
    LineReader reader;
    ASSERT_TRUE(reader.open(path));
    ASSERT_TRUE(reader.seek(far));
    std::string_view line;
    ASSERT_TRUE(reader.readLine(line, 254));
    EXPECT_EQ(line, "far away");
    // "far away\n" is 9 bytes, so tell gives far + 9.
    EXPECT_EQ(reader.tell(), far + 9);
}

} // namespace

// The piece "ab" goes in front of the file's first line, after any byte-order mark. It applies
// again after seek(0) but not after a new open. With "cd\r\nef\n" the lines are "abcd" and "ef";
// with only a line end first, the piece alone makes the line "ab".
TEST(LineReader, APieceJoinsTheFirstLineWhereverTheReaderComesBackToIt)
{
    TempDir dir;
    struct Case { const char* label; std::string text; std::vector<std::string> lines; };
    const Case cases[] = {
        {"the rest of a line", "cd\r\nef\n", {"abcd", "ef"}},
        {"after a byte-order mark", "\xEF\xBB\xBF" "cd\nef", {"abcd", "ef"}},
        {"only the line end", "\r\nef\n", {"ab", "ef"}},
        {"only the LF", "\nef\n", {"ab", "ef"}},
    };
    for (const Case& c : cases) {
        LineReader reader(4096);
        const std::string path = dir.write("f", c.text);
        ASSERT_TRUE(reader.open(path));
        reader.joinFirstLine("ab");
        EXPECT_EQ(readAll(reader, 254, FL::endsLine), c.lines) << c.label;
        ASSERT_TRUE(reader.seek(0));
        EXPECT_EQ(readAll(reader, 254, FL::endsLine), c.lines) << c.label << ", read again";
        reader.close();
        ASSERT_TRUE(reader.open(path));
        EXPECT_NE(readAll(reader, 254, FL::endsLine), c.lines) << c.label << ": a new file has no piece";
    }
}

// A part its batch handed on is read from what it holds, or opened by its
// path; then only the file the batch looked at counts as handed on.
TEST(LineReader, AHandedOnPartIsReadAsItWasHandedOn)
{
    // status is taken before any case changes the file, so it describes the original "part".
    TempDir dir;
    const std::string path = dir.write("part", "one\ntwo\n");
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    const std::string replaced = dir.write("replaced", "other\n");
    struct Case {
        const char* label;
        std::function<HandedOnPart()> part;
        // Done to the file before the part is opened.
        std::function<void()> before;
        LineReader::Taken taken;
        std::vector<std::string> lines;
    };
    // No change to the file for a case.
    const auto nothing = [] {};
    const Case cases[] = {
        {"its bytes, which differ from the file's now",
         [&] { return HandedOnPart(status, platform::IoBuffer::copyOf("bytes\n")); }, nothing,
         LineReader::Taken::asHandedOn, {"bytes"}},
        {"its descriptor",
         [&] {
             int error = 0;
             return HandedOnPart(status, platform::FileDescriptor::open(path, O_RDONLY, 0, error));
         },
         nothing, LineReader::Taken::asHandedOn, {"one", "two"}},
        {"its status: the file is still the one", [&] { return HandedOnPart(status); }, nothing,
         LineReader::Taken::asHandedOn, {"one", "two"}},
        {"its status: the file was replaced since", [&] { return HandedOnPart(status); },
         [&] { ASSERT_EQ(::rename(replaced.c_str(), path.c_str()), 0); }, LineReader::Taken::changedSince, {"other"}},
        {"its status: the file is gone", [&] { return HandedOnPart(status); },
         [&] { ASSERT_EQ(::unlink(path.c_str()), 0); }, LineReader::Taken::notOpened, {}},
    };
    for (const Case& c : cases) {
        // The part, and any descriptor it holds, is made before `before` replaces or removes the
        // file.
        HandedOnPart part = c.part();
        c.before();
        LineReader reader(4096);
        // With only a status the reader opens by path: a replaced file is still read but reported
        // changedSince, and a removed one gives notOpened and no lines.
        EXPECT_EQ(reader.open(std::move(part), path, O_NONBLOCK), c.taken) << c.label;
        EXPECT_EQ(readAll(reader, 254, LineReader::FullLine::endsLine), c.lines) << c.label;
    }
}
