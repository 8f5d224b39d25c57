/*
 * Tests the decoding side of a batch of dropped files. Each file is sorted into a first part, a
 * continuation part or a plain file by its opening lines. Names are read from begin lines, part
 * names are ordered and read as series, and over-long names are fitted and given free
 * alternatives. The rest drives whole batches: helper harnesses write parts into temporary
 * directories, queue scripted answers to message boxes and overwrite questions before the run,
 * then compare the recorded Batch (started jobs, groups, stop flag), the shown boxes and the bytes
 * written to the output directory.
 */
#include "engine/processfiles.h"

#include "core/commands.h"
#include "engine/decode.h"
#include "engine/encode.h"
#include "engine/outputfile.h"
#include "engine/partorder.h"
#include "core/language.h"
#include "support/casenames.h"
#include "support/decodeharness.h"
#include "support/encodeharness.h"
#include "support/runfiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <tuple>

using testing_support::Batch;
using testing_support::DecodeHarness;
using testing_support::mLines;
using testing_support::runBatch;
using testing_support::writeParts;
using testing_support::joinLines;
using testing_support::kestalText;
using testing_support::randomBytes;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::uuDataLines;

namespace {

// ---------------------------------------------------------------------------
// Classification.

std::string filler(std::size_t count)
{
    // Gives a file of count plain lines, used to push a run of data lines further down the file.
    return joinLines(std::vector<std::string>(count, "text"));
}

// Builds the last piece of a split encoding on its own, optionally with a begin line in front.
std::string shortPart(bool withBegin)
{
    // 45 * 3 + 20 = 155 bytes encode as three 45-byte full lines and one line of 20 bytes.
    const auto lines = uuDataLines(randomBytes(45 * 3 + 20, 1));  // three full lines and a short one
    // The trailer repeats the 155-byte size, so the text looks like a finished set yet holds fewer
    // than eight full lines.
    return (withBegin ? "begin 644 s.bin\r\n" : "") + joinLines(lines) + "end\r\noriginal file size 155 bytes\r\n";
}

// One classification case: the file's whole content, the kind Classify must return and the name it
// must leave in its output argument.
struct ClassifyCase {
    const char* label;
    std::string content;
    ProcessFiles::Classification kind;
    std::string name;
};

class ClassifyTest : public ::testing::TestWithParam<ClassifyCase> {};

TEST_P(ClassifyTest, SortsFilesByTheirFirstLines)
{
    const ClassifyCase& c = GetParam();
    TempDir dir;
    std::string name;
    // Each case writes its content to a fresh temporary file, because Classify takes a path rather
    // than text.
    EXPECT_EQ(ProcessFiles::Classify(dir.write("f", c.content), name), c.kind) << c.label;
    EXPECT_EQ(name, c.name) << c.label;
}

// The cases pin down the rules as the table states them: a run of eight full data lines within the
// first 512 lines makes a part, a begin line before such a run makes a first part, and any other
// line breaks the run. The name comes from the begin line whose data comes first, even when the
// run stays too short to make a part.
INSTANTIATE_TEST_SUITE_P(Cases, ClassifyTest, ::testing::Values(
    ClassifyCase{"empty file", "", ProcessFiles::PlainFile, ""},
    ClassifyCase{"plain text", "Dear reader,\r\nMore text.\r\n", ProcessFiles::PlainFile, ""},
    ClassifyCase{"no line end at all", std::string(5000, 'x'), ProcessFiles::PlainFile, ""},
    ClassifyCase{"pieces of one long M line are lines", std::string(5000, 'M'), ProcessFiles::ContinuationPart, ""},
    ClassifyCase{"binary junk with NUL bytes", randomBytes(70000, 3), ProcessFiles::PlainFile, ""},
    ClassifyCase{"first part", "begin 644 a.zip\r\n" + mLines(8), ProcessFiles::FirstPart, "a.zip"},
    ClassifyCase{"first part with LF line ends", "begin 644 a.zip\n" + mLines(8), ProcessFiles::FirstPart, "a.zip"},
    ClassifyCase{"first part after a byte-order mark", "\xEF\xBB\xBF" "begin 644 a.zip\r\n" + mLines(8),
                 ProcessFiles::FirstPart, "a.zip"},
    ClassifyCase{"eight full lines after a byte-order mark", "\xEF\xBB\xBF" + mLines(8), ProcessFiles::ContinuationPart, ""},
    ClassifyCase{"first part with blanks and tabs after its lines", [] {
                     // Trailing blanks and tabs on the begin line and on every data line must not
                     // break the run or end up in the name.
                     std::string text = "begin 644 a.zip  \r\n";
                     // Even lines end in three blanks and odd lines in a tab, so both kinds of
                     // trailing whitespace are covered.
                     for (int i = 0; i < 8; ++i)
                         text += "M" + std::string(60, 'A') + (i % 2 == 0 ? "   \r\n" : "\t\r\n");
                     return text;
                 }(), ProcessFiles::FirstPart, "a.zip"},
    ClassifyCase{"continuation part", mLines(30), ProcessFiles::ContinuationPart, ""},
    ClassifyCase{"seven full lines and a begin", "begin 644 a.zip\r\n" + mLines(7) + "end\r\n",
                 ProcessFiles::PlainFile, "a.zip"},
    ClassifyCase{"four lines, another line, four lines",
                 "begin 644 a.zip\r\n" + mLines(4) + "x\r\n" + mLines(4), ProcessFiles::PlainFile, "a.zip"},
    ClassifyCase{"a break at the third line starts over", mLines(2) + "x\r\n" + mLines(9),
                 ProcessFiles::ContinuationPart, ""},
    ClassifyCase{"the line that shows a break at the third line is not counted", mLines(2) + "x\r\n" + mLines(8),
                 ProcessFiles::PlainFile, ""},
    ClassifyCase{"a break at the fourth line starts over", mLines(3) + "x\r\n" + mLines(9),
                 ProcessFiles::ContinuationPart, ""},
    ClassifyCase{"the line that shows a break at the fourth line is not counted", mLines(3) + "x\r\n" + mLines(8),
                 ProcessFiles::PlainFile, ""},
    ClassifyCase{"run ending on line 512", filler(504) + mLines(8), ProcessFiles::ContinuationPart, ""},
    ClassifyCase{"run ending past line 512", filler(505) + mLines(8), ProcessFiles::PlainFile, ""},
    ClassifyCase{"a line of 510 characters leaves an empty line", "begin 644 b\r\n" + mLines(3) +
                 "M" + std::string(509, 'A') + "\r\n" + mLines(4), ProcessFiles::PlainFile, "b"},
    ClassifyCase{"a line of 509 characters is one line", "begin 644 b\r\n" + mLines(3) +
                 "M" + std::string(508, 'A') + "\r\n" + mLines(4), ProcessFiles::FirstPart, "b"},
    ClassifyCase{"later begin line names the file", "begin 644 one\r\nbegin 600 two\r\n" + mLines(8),
                 ProcessFiles::FirstPart, "two"},
    ClassifyCase{"begin line without a name keeps the earlier one", "begin 644 one\r\nbegin 644\r\n" + mLines(8),
                 ProcessFiles::FirstPart, "one"},
    ClassifyCase{"the file whose data comes first names the text", std::string("begin 644 one\r\n`\r\nend\r\n") +
                 "begin 644 two\r\n" + mLines(8), ProcessFiles::FirstPart, "one"},
    ClassifyCase{"a full data line settles the name", "begin 644 one\r\n" + mLines(1) + "text\r\n" +
                 "begin 644 two\r\n" + mLines(12), ProcessFiles::FirstPart, "one"},
    ClassifyCase{"a begin line without data names nothing", std::string("begin 644 one\r\ntext\r\n") +
                 "begin 644 two\r\n" + mLines(8), ProcessFiles::FirstPart, "two"},
    ClassifyCase{"short last part of a split file, on its own", shortPart(false), ProcessFiles::PlainFile, ""},
    ClassifyCase{"small file with a begin line stays plain", shortPart(true), ProcessFiles::PlainFile, "s.bin"},
    ClassifyCase{"text that merely ends in end", "Mind the gap.\r\nend of story\r\n", ProcessFiles::PlainFile, ""},
    ClassifyCase{"empty line before an end line", "\r\nendless\r\n", ProcessFiles::PlainFile, ""}),
                         testing_support::ByLabel());

// A path that cannot be opened is classified like an empty file rather than failing.
TEST(Classify, MissingFileIsPlain)
{
    std::string name;
    EXPECT_EQ(ProcessFiles::Classify("/nonexistent/kestal/file", name), ProcessFiles::PlainFile);
}

// One begin line, whether nameFromBeginLine accepts it, and the name it must then give.
struct NameCase {
    const char* line;
    bool named;
    std::string name;
};

TEST(Classify, NameFromBeginLine)
{
    // Only the last path component is kept, whether it follows a slash, a backslash or a drive
    // colon. A line whose last component is empty, "." or "..", or that has no usable mode field,
    // names nothing.
    const NameCase cases[] = {
        {"begin 644 a.zip", true, "a.zip"},
        {"begin 644 my file.txt  \t", true, "my file.txt"},
        {"begin  0644   spaced", true, "spaced"},
        {"begin 644 ../../etc/passwd", true, "passwd"},
        {"begin 644 /tmp/x", true, "x"},
        {"begin 644 C:\\dir\\report.doc", true, "report.doc"},
        {"begin 644 c:report.doc", true, "report.doc"},
        {"begin 644 x:", false, ""},
        {"begin 644 dir/", false, ""},
        {"begin 644 ..", false, ""},
        {"begin 644 .", false, ""},
        {"begin 644 a/..", false, ""},
        {"begin 644", false, ""},
        {"begin 644   ", false, ""},
        {"begin abc name", false, ""},
        {"begin 9 name", false, ""},
        {"begin 644x.zip", true, "x.zip"},
        {"begin -644 neg", true, "neg"},
        {"beginning 644 x", false, ""},
    };
    // Before each call the name is set to a sentinel, so a rejected line is seen to leave its
    // argument untouched.
    for (const NameCase& c : cases) {
        std::string name = "unchanged";
        EXPECT_EQ(ProcessFiles::nameFromBeginLine(c.line, name), c.named) << c.line;
        EXPECT_EQ(name, c.named ? c.name : "unchanged") << c.line;
    }
    std::string name;
    // The length 15 is given explicitly so the NUL and the bytes after it stay part of the string;
    // the name must stop at the NUL.
    EXPECT_TRUE(ProcessFiles::nameFromBeginLine(std::string("begin 644 ab\0cd", 15), name));
    EXPECT_EQ(name, "ab") << "a NUL ends the name";
}

// fallbackName drops the last extension, and where nothing would be left it appends ".out"
// instead.
TEST(Classify, FallbackName)
{
    EXPECT_EQ(ProcessFiles::fallbackName("/in/photo.uue"), "photo");
    EXPECT_EQ(ProcessFiles::fallbackName("/in/photo"), "photo.out");
    // A leading dot does not start an extension, so ".uue" counts as a bare name and becomes
    // ".uue.out".
    EXPECT_EQ(ProcessFiles::fallbackName("/in/.uue"), ".uue.out");
    EXPECT_EQ(ProcessFiles::fallbackName("/in/a.b.c"), "a.b");
}

// std::string compares through char_traits<char>, which orders bytes as unsigned char. So "B"
// (0x42) precedes "a" (0x61), and the bytes 0x80 and above follow every ASCII letter even where
// char is signed.
TEST(Classify, PathOrderComparesBytesAsUnsigned)
{
    const std::set<std::string> paths{"\xC3\xA9", "a", "B", "ab", "\x80"};
    EXPECT_EQ(std::vector<std::string>(paths.begin(), paths.end()),
              (std::vector<std::string>{"B", "a", "ab", "\x80", "\xC3\xA9"}));
}

TEST(Classify, PartOrderTakesNumbersByValue)
{
    // The names mix case, leading zeros, several numbers, suffixes after numbers and a byte above
    // 0x7F.
    const std::vector<std::string> names{"f.1000", "f.999", "f.0999", "f.99", "f", "f.99x", "f.a", "f.10.2", "f.9.10",
                                         "f.9.9", "\x80", "B", "a", "FILE.002", "file.001", "File.001", "f_", "F.b"};
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end(), PartOrder());
    // By this order letters compare without regard to case first, so "a" precedes "B" and "f.a"
    // precedes "F.b". Digit runs compare by value, so "f.9.10" comes before "f.10.2". Runs of
    // equal value fall back to their text, so "f.0999" comes before "f.999". Names equal apart
    // from case keep their byte order, "File.001" before "file.001".
    EXPECT_EQ(sorted, (std::vector<std::string>{"a", "B", "f", "f.9.9", "f.9.10", "f.10.2", "f.99", "f.99x", "f.0999",
                                                "f.999", "f.1000", "f.a", "F.b", "f_", "File.001", "file.001",
                                                "FILE.002", "\x80"}));
    // No pair may be ordered both ways, which std::sort needs from its comparison.
    for (const auto& a : names)
        for (const auto& b : names)
            EXPECT_FALSE(partNameLess(a, b) && partNameLess(b, a)) << a << " " << b;

    // Which name may follow which in one series of parts.
    struct Case { const char* a; const char* b; bool continues; };
    // A following name continues a series when it steps one number or one letter suffix on, with
    // the letters carrying as in "xaz" to "xba". Case may change in the stem but not in the
    // counter. A second differing number, an added suffix, a repeated name or numbers too long to
    // hold end it.
    const Case cases[] = {
        {"x.009", "x.010", true}, {"x.999", "x.1000", true}, {"x9", "x10", true}, {"a1b", "a22b", true},
        {"x.001", "x.007", true}, {"FILE.001", "file.002", true}, {"xaa", "xab", true}, {"xaz", "xba", true},
        {"p.AA.uu", "p.ab.uu", true},
        {"report.001", "report.rb", false}, {"x.001", "y.002", false}, {"x.001", "x.001", false},
        {"x.001", "X.001", false}, {"x.1.1", "x.2.2", false}, {"x1", "x1a", false}, {"xaa", "xac", false},
        {"xab", "xaa", false}, {"notes.txt", "other.txt", false}, {"xaa", "xaab", false},
        {"x.1234567890123456789", "x.1234567890123456790", false},
    };
    // continuesSeries is checked in the given direction only; "xab" before "xaa" is a separate
    // case.
    for (const Case& c : cases)
        EXPECT_EQ(continuesSeries(c.a, c.b), c.continues) << c.a << " " << c.b;
}

// Which parts of a group their names count as one series, and where it
// leaves numbers out.
TEST(Classify, PartNamesReadAsOneSeriesOnlyWhereTheyCountParts)
{
    // inSeries holds one flag per name; gaps holds index pairs (before, after) between which
    // numbers are missing.
    struct Case {
        std::vector<std::string_view> names;
        std::vector<bool> inSeries;
        std::vector<std::pair<std::size_t, std::size_t>> gaps;
    };
    // The table fixes where a jump still counts as the same series and where it starts a new
    // reading. "x.001" to "x.009" is a gap, "x.004" to "x.008" leaves the second name out, and
    // "msg500.eml" is kept only when "msg501.eml" follows it.
    const Case cases[] = {
        {{"x.001", "x.002", "x.003"}, {true, true, true}, {}},
        {{"x.001", "x.003"}, {true, true}, {{0, 1}}},
        {{"x.000", "x.001", "x.004"}, {true, true, true}, {{1, 2}}},
        {{"x.001", "x.009"}, {true, true}, {{0, 1}}},
        {{"x.004", "x.007"}, {true, true}, {{0, 1}}},
        {{"msg18376.eml", "msg18377.eml", "msg18379.eml"}, {true, true, true}, {{1, 2}}},
        {{"msg18376.eml", "msg30038.eml"}, {true, false}, {}},
        {{"x.004", "x.008"}, {true, false}, {}},
        {{"msg100.eml", "msg101.eml", "msg102.eml", "msg500.eml"}, {true, true, true, false}, {}},
        {{"msg100.eml", "msg101.eml", "msg500.eml", "msg501.eml"}, {true, true, true, true}, {}},
        {{"xaa", "xab", "xac"}, {true, true, true}, {}},
        {{"xaa", "xab", "xad"}, {true, true, true}, {{1, 2}}},
        {{"xyz", "xza", "xzb"}, {true, true, true}, {}},
        {{"FILE.001", "file.002"}, {true, true}, {}},
        {{"data.001", "data.001 copy", "data.002"}, {true, false, true}, {}},
        {{"f.uue", "f.uue.002", "f.uue.003"}, {true, true, true}, {}},
        {{"notes.txt", "other.txt"}, {true, false}, {}},
        {{"a.bin", "b.bin", "c.bin"}, {true, true, true}, {}},
    };
    for (const Case& c : cases) {
        // PartSeries is built from the whole group at once, so a name's membership may depend on
        // names after it, as the msg500 cases show.
        const PartSeries series(c.names);
        std::vector<bool> inSeries;
        for (std::size_t k = 0; k < c.names.size(); ++k)
            inSeries.push_back(series.inSeries(k));
        std::vector<std::pair<std::size_t, std::size_t>> gaps;
        for (const PartSeries::Gap& gap : series.gaps())
            gaps.emplace_back(gap.before, gap.after);
        EXPECT_EQ(inSeries, c.inSeries) << c.names[0] << " ... " << c.names.back();
        EXPECT_EQ(gaps, c.gaps) << c.names[0] << " ... " << c.names.back();
    }
}

TEST(Classify, PartOrderIsTheOrderOfTheNamesPiecesWhateverTheyShare)
{
    // The order stated another way than the comparison walks it: a name as
    // its pieces, each run of digits whole and every other character alone,
    // compared piece by piece; two runs of digits by value, then by their
    // text; anything else by its first byte, unsigned.
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // Splits a name into pieces: each maximal run of digits is one piece and every other byte is a
    // piece of its own, so "f.10.2" becomes f . 10 . 2.
    const auto pieces = [&](std::string_view name) {
        std::vector<std::string_view> out;
        for (std::size_t i = 0; i < name.size();) {
            std::size_t end = i + 1;
            // The inner loop only extends when the first byte is a digit, leaving a non-digit
            // piece one byte long.
            while (digit(name[i]) && end < name.size() && digit(name[end]))
                ++end;
            out.push_back(name.substr(i, end - i));
            i = end;
        }
        return out;
    };
    // When either piece is not a digit run, only the first bytes are compared, as unsigned.
    const auto pieceLess = [&](std::string_view x, std::string_view y) {
        if (!digit(x[0]) || !digit(y[0]))
            return static_cast<unsigned char>(x[0]) < static_cast<unsigned char>(y[0]);
        // Strips leading zeros but keeps at least one digit: for "000" find_first_not_of gives
        // npos, the min clamps it to size - 1, and "0" remains.
        const auto value = [](std::string_view run) {
            return run.substr(std::min(run.find_first_not_of('0'), run.size() - 1));
        };
        const std::string_view xv = value(x), yv = value(y);
        // Shorter values are smaller, so "9" precedes "10". Equal values then compare as text,
        // which puts "0999" before "999".
        return std::make_tuple(xv.size(), xv, x) < std::make_tuple(yv.size(), yv, y);
    };
    const auto byPieces = [&](std::string_view a, std::string_view b) {
        const auto pa = pieces(a), pb = pieces(b);
        return std::lexicographical_compare(pa.begin(), pa.end(), pb.begin(), pb.end(), pieceLess);
    };
    // Names that share beginnings of any length and differ inside runs of
    // digits, at their ends, and in leading zeros.
    const std::string alphabet = "0019.a\x80";
    // The names carry no letters of differing case, so comparing single bytes is enough to restate
    // the order here.
    std::vector<std::string> names;
    const std::string bytes = randomBytes(7000, 11);
    // Each name uses seven random bytes, giving 7000 / 7 = 1000 names and a million ordered pairs.
    for (std::size_t k = 0; k + 7 <= bytes.size(); k += 7) {
        // A prefix of 0 to 19 ones before "part." makes names whose leading digit runs differ only
        // in length.
        std::string name = "/dir/" + std::string(static_cast<unsigned char>(bytes[k + 6]) % 20, '1') + "part.";
        // A suffix of 0 to 5 characters is drawn from the alphabet, which holds '0' twice so
        // leading zeros come up often.
        const std::size_t length = static_cast<unsigned char>(bytes[k]) % 6;
        for (std::size_t c = 1; c <= length; ++c)
            name += alphabet[static_cast<unsigned char>(bytes[k + c]) % alphabet.size()];
        names.push_back(name);
    }
    // ASSERT stops at the first disagreement instead of reporting up to a million failures.
    for (const std::string& a : names)
        for (const std::string& b : names)
            ASSERT_EQ(partNameLess(a, b), byPieces(a, b)) << a << " " << b;
}

// ---------------------------------------------------------------------------
// The batch.

TEST(Batch, BeginLineNameTooLongForTheFileSystemIsShortened)
{
    TempDir dir;
    const std::string directory = dir.str() + "/";
    // A name that fits is returned unchanged.
    EXPECT_EQ(ProcessFiles::fitName(directory, "short.txt"), "short.txt");
    const std::string fitted = ProcessFiles::fitName(directory, std::string(300, 'n') + ".tar.gz");
    // 300 + 7 bytes exceed 255. Only the last extension ".gz" (3 bytes) is kept, so 255 - 3 = 252
    // bytes of the stem remain.
    EXPECT_EQ(fitted, std::string(252, 'n') + ".gz");
    // A name of two-byte characters is not cut inside one.
    std::string wide;
    for (int i = 0; i < 200; ++i)
        wide += "\xC3\xA9";
    // 400 bytes of two-byte characters plus ".txt" leave room for 251 stem bytes; that would split
    // a character, so the cut falls at 250 and the name is 254 bytes long.
    EXPECT_EQ(ProcessFiles::fitName(directory, wide + ".txt"), wide.substr(0, 250) + ".txt");
    // An extension of 101 bytes is not kept whole; the full 255 bytes are still used.
    EXPECT_EQ(ProcessFiles::fitName(directory, std::string(300, 'n') + "." + std::string(100, 'e')).size(), 255u)
        << "an extension too long to keep is cut with the rest";
    // With no valid UTF-8 to respect, the cut lands at exactly 255 bytes.
    EXPECT_EQ(ProcessFiles::fitName(directory, std::string(300, '\x80')), std::string(255, '\x80'))
        << "bytes that are no UTF-8 are cut where they stand, never down to an empty name";

    // The batch writes the output under the shortened name.
    DecodeHarness h;
    const std::string data = randomBytes(45 * 20, 40);
    // The begin line inside the part names the 304-byte file "n"×300 + ".bin".
    const std::string part = writeParts(h, data, {"long.uue"}, std::string(300, 'n') + ".bin")[0];
    const Batch batch = runBatch(h, {part});
    ASSERT_TRUE(batch.finished);
    // 255 - 4 = 251 stem bytes stay in front of ".bin".
    EXPECT_TRUE(readFile(h.out(std::string(251, 'n') + ".bin")) == data);
    EXPECT_TRUE(h.boxes.shown().empty());
}

TEST(Batch, PartsFormOneGroupDecodedInPathOrder)
{
    DecodeHarness h;
    // 45 * 40 + 7 bytes make forty full lines and one short line, spread over three parts.
    const std::string data = randomBytes(45 * 40 + 7, 21);
    // Bytes of 0x80 and above sort after letters: the group's order is x.001, x.b, x.\xC3\xA9.
    const auto parts = writeParts(h, data, {"x.001", "x.b", "x.\xC3\xA9"}, "x.bin");
    // The parts are handed over in reverse, so the correct output shows the batch reorders them
    // itself.
    const Batch batch = runBatch(h, {parts.rbegin(), parts.rend()});
    ASSERT_TRUE(batch.finished);
    EXPECT_EQ(batch.decodeStarted, 1u);
    EXPECT_EQ(batch.encodeStarted, 0u);
    ASSERT_EQ(batch.groups.size(), 1u);
    // Groups are keyed by their output path.
    EXPECT_EQ(batch.groups.begin()->Key(), h.out("x.bin"));
    EXPECT_TRUE(readFile(h.out("x.bin")) == data);

    const auto boxes = h.boxes.shown();
    // With order confirmation at its default, a single information box with OK and Cancel appears
    // for the whole group, not once per part.
    ASSERT_EQ(boxes.size(), 1u) << "the file order is asked once for the group";
    EXPECT_EQ(boxes[0].text, loadText(3009));
    EXPECT_EQ(boxes[0].buttons, platform::MessageButtons::okCancel);
    EXPECT_EQ(boxes[0].icon, platform::MessageIcon::information);
    EXPECT_EQ(boxes[0].helpId, 340u);
    EXPECT_EQ(boxes[0].defaultButton, 1);
}

// The same setup runs twice, once answering every orphan warning with OK and once with Cancel.
TEST(Batch, OrphanPartsAreLeftOutOrStopTheBatch)
{
    for (const auto answer : {platform::MessageResult::ok, platform::MessageResult::cancel}) {
        DecodeHarness h;
        // Order confirmation is turned off so the only boxes left are the orphan warnings.
        h.profile->SetDecodeConfirmFileOrder(0);
        const std::string data = randomBytes(45 * 20, 22);
        const auto parts = writeParts(h, data, {"b.001"}, "b.bin");
        // a.002 and a.003 hold bare data lines, so they classify as continuation parts with no
        // first part in the batch.
        const std::string orphan1 = h.part("a.002", mLines(10));
        const std::string orphan2 = h.part("a.003", mLines(10));
        const std::string plain = h.part("c.txt", "plain text\r\n");
        // Two answers are queued because under OK each orphan gets its own warning.
        h.boxes.push(answer);
        h.boxes.push(answer);
        const Batch batch = runBatch(h, {parts[0], orphan1, orphan2, plain});
        ASSERT_TRUE(batch.finished);
        const auto boxes = h.boxes.shown();
        if (answer == platform::MessageResult::ok) {
            ASSERT_EQ(boxes.size(), 2u);
            EXPECT_EQ(boxes[0].text, fillText(loadText(5007), orphan1)) << "the part's whole path";
            EXPECT_EQ(boxes[1].text, fillText(loadText(5007), orphan2));
            EXPECT_EQ(boxes[0].icon, platform::MessageIcon::warning);
            EXPECT_EQ(boxes[0].helpId, 340u);
            EXPECT_EQ(batch.decodeStarted, 1u);
            // Left-out orphans start no jobs; the plain file is still encoded and the b group
            // decoded.
            EXPECT_EQ(batch.encodeStarted, 1u) << "the plain file is encoded, the orphans are not";
            EXPECT_TRUE(readFile(h.out("b.bin")) == data);
        } else {
            // Cancel on the first warning ends the batch, so no second warning is shown and the
            // output directory stays empty.
            EXPECT_EQ(boxes.size(), 1u);
            EXPECT_EQ(batch.decodeStarted + batch.encodeStarted, 0u) << "Cancel starts nothing at all";
            EXPECT_EQ(batch.stopFlagAfter, 0);
            EXPECT_TRUE(std::filesystem::is_empty(h.outDir));
        }
    }
}

// Two sets whose begin lines name one file are both decoded, the later one
// under the next free name; neither takes the other's parts.
TEST(Batch, SecondSetOfTheSameNameIsDecodedUnderTheNextFreeName)
{
    // q.001 carries its own begin line naming y.bin, the same name the p set uses.
    DecodeHarness h;
    h.profile->SetDecodeConfirmFileOrder(0);
    const std::string data = randomBytes(45 * 30, 23);
    const auto p = writeParts(h, data, {"p.001", "p.002"}, "y.bin");
    const std::string q1 = h.part("q.001", "begin 644 y.bin\r\n" + mLines(10));
    const std::string q2 = h.part("q.002", mLines(10));
    const Batch batch = runBatch(h, {p[0], p[1], q1, q2});
    ASSERT_EQ(batch.groups.size(), 2u);
    const auto first = batch.groups.find(h.out("y.bin"));
    // The second group takes the next free name, with " (2)" placed before the extension.
    const auto second = batch.groups.find(h.out("y (2).bin"));
    ASSERT_NE(first, batch.groups.end());
    ASSERT_NE(second, batch.groups.end());
    // Each group holds only its own parts, so q.002 is not pulled into the p group.
    EXPECT_EQ(*first->Parts(), (UUDecodeGroup::PartSet{p[0], p[1]}));
    EXPECT_EQ(*second->Parts(), (UUDecodeGroup::PartSet{q1, q2}));
    EXPECT_EQ(batch.decodeStarted, 2u);
    EXPECT_EQ(batch.encodeStarted, 0u);
}

// Long names from begin lines: a free name keeps its number and extension
// whole and cuts the stem, on a whole character, so the search always ends.
TEST(Batch, FreeNamesForLongNamesKeepTheirNumberAndEnd)
{
    TempDir dir;
    const std::string directory = dir.str() + "/";
    // The file system's name limit for the directory bounds every free name.
    const std::size_t most = nameMaxOf(directory);
    const auto repeat = [](const std::string& piece, std::size_t times) {
        std::string text;
        for (std::size_t i = 0; i < times; ++i)
            text += piece;
        return text;
    };
    struct NameCase {
        const char* label;
        std::string name;
        std::string extension;  // what every free name ends in after its number
    };
    const std::vector<NameCase> cases = {
        {"ASCII, 250 bytes", std::string(246, 'n') + ".bin", ".bin"},
        {"ASCII, 255 bytes", std::string(251, 'n') + ".bin", ".bin"},
        {"ASCII, 300 bytes, as the batch fits it", ProcessFiles::fitName(most, std::string(296, 'n') + ".bin"), ".bin"},
        {"ASCII, 300 bytes, not fitted", std::string(296, 'n') + ".bin", ".bin"},
        {"ASCII without an extension", std::string(280, 'n'), ""},
        {"an extension too long to keep", "a." + std::string(250, 'e'), ""},
        {"two-byte characters", repeat("\xC3\xA9", 125) + ".txt", ".txt"},
        {"three-byte characters", repeat("\xE2\x82\xAC", 90), ""},
        {"four-byte characters", repeat("\xF0\x9D\x84\x9E", 70) + ".gz", ".gz"},
    };
    for (const NameCase& c : cases) {
        // The original name starts out taken, so the first free name must carry the number 2.
        std::set<std::string> taken = {c.name};
        std::size_t asked = 0;
        // Counts every lookup so a search that never finds a free name fails this case instead of
        // hanging the run.
        const auto isTaken = [&](const std::string& candidate) {
            // A search that would never end fails the case instead of the run.
            if (++asked > 1000) {
                ADD_FAILURE() << c.label << ": the search does not end";
                return false;
            }
            return taken.count(candidate) != 0;
        };
        const std::string stem = c.name.substr(0, c.name.size() - c.extension.size());
        // Each free name found is marked taken, so the next call must move on to the next number.
        for (unsigned n = 2; n <= 12; ++n) {
            const std::string free = ProcessFiles::nextFreeName(directory, c.name, isTaken);
            const std::string end = " (" + std::to_string(n) + ")" + c.extension;
            ASSERT_TRUE(taken.insert(free).second) << c.label << ": " << free;
            EXPECT_LE(free.size(), most) << c.label;
            ASSERT_GE(free.size(), end.size()) << c.label;
            EXPECT_EQ(free.substr(free.size() - end.size()), end) << c.label;
            const std::string kept = free.substr(0, free.size() - end.size());
            // What stays in front of the number must be a leading piece of the original stem.
            EXPECT_EQ(stem.compare(0, kept.size(), kept), 0) << c.label << ": the stem is cut, not changed";
            // A byte of the form 10xxxxxx continues a UTF-8 character, so the byte just after the
            // cut must not be one.
            EXPECT_TRUE(kept.size() == stem.size() || (static_cast<unsigned char>(stem[kept.size()]) & 0xC0) != 0x80)
                << c.label << ": cut inside a character";
            // A UTF-8 character is at most four bytes long, so at most 4 bytes beyond the needed
            // cut may be given up to keep characters whole.
            EXPECT_GE(kept.size() + 4, std::min(stem.size(), most - end.size())) << c.label << ": cut more than needed";
        }
    }

    // Two sets whose begin lines give one 300-byte name are both decoded.
    for (const std::string& name : {std::string(296, 'n') + ".bin", repeat("\xC3\xA9", 148) + ".bin"}) {
        // Both sets name the same 300-byte file; one variant uses two-byte characters, so the
        // fitted name and the free name must both cut on whole characters.
        DecodeHarness h;
        h.profile->SetDecodeConfirmFileOrder(0);
        const std::string dataA = randomBytes(45 * 20, 41);
        const std::string dataB = randomBytes(45 * 20, 42);
        const std::string a = writeParts(h, dataA, {"a.uue"}, name)[0];
        const std::string b = writeParts(h, dataB, {"b.uue"}, name)[0];
        const Batch batch = runBatch(h, {a, b});
        ASSERT_TRUE(batch.finished);
        ASSERT_EQ(batch.decodeStarted, 2u);
        std::vector<std::string> written;
        // The outputs are compared by content only, since their names depend on fitting.
        for (const auto& entry : std::filesystem::directory_iterator(h.outDir))
            written.push_back(readFile(entry.path().string()));
        // Sorting both lists makes the check independent of directory order and of which set took
        // which name.
        std::sort(written.begin(), written.end());
        std::vector<std::string> expected = {dataA, dataB};
        std::sort(expected.begin(), expected.end());
        EXPECT_TRUE(written == expected);
    }
}

// A scripted run of the overwrite questions for two groups, A and B, whose outputs already exist.
struct OverwriteScript {
    const char* label;
    // Per the labels, reply 1 overwrites or renames to its text, 2 cancels and 3 skips.
    std::vector<HeadlessJobHost::OverwriteReply> answers;
    std::vector<std::string> asked;       // names in the output directory, in order
    std::vector<std::string> groupsLeft;  // groups the batch still holds at its end
    std::vector<std::string> decoded;     // outputs written by a job
    // The batch's stop flag after the run: 1 once a cancel has to stop a job already started.
    int stopFlagAfter;
    // Started, then stopped by the cancel unless done by then: whole or
    // untouched, never cut short.
    std::vector<std::string> stopped = {};
};

class BatchOverwriteTest : public ::testing::TestWithParam<OverwriteScript> {};

TEST_P(BatchOverwriteTest, AnswersDecideEachGroup)
{
    const OverwriteScript& s = GetParam();
    DecodeHarness h;
    h.profile->SetDecodeConfirmFileOrder(0);
    const std::string dataA = randomBytes(45 * 20, 24);
    const std::string dataB = randomBytes(45 * 20, 25);
    const std::string a = writeParts(h, dataA, {"a.uue"}, "A")[0];
    const std::string b = writeParts(h, dataB, {"b.uue"}, "B")[0];
    // A, B and C exist as "old"; D and E do not, so a rename to them needs no question.
    for (const char* existing : {"A", "B", "C"})
        h.dir.write(std::string("out/") + existing, "old");
    for (const auto& answer : s.answers)
        h.host->queueOverwriteAnswer(answer);
    // Any question beyond the script gets the cancel reply.
    h.host->setDefaultOverwriteAnswer({2, ""});  // anything unscripted cancels

    const Batch batch = runBatch(h, {a, b});
    ASSERT_TRUE(batch.finished);
    std::vector<std::string> asked;
    for (const auto& question : h.host->overwriteQuestions()) {
        // Every question here asks about an output path that already exists, so both paths must
        // agree.
        EXPECT_EQ(question.path, question.sourcePath);
        // Paths are trimmed to the bare file name so the script can list them.
        asked.push_back(question.path.substr(h.outDir.size()));
    }
    EXPECT_EQ(asked, s.asked) << s.label;
    EXPECT_EQ(batch.decodeStarted, s.decoded.size()) << s.label;
    std::vector<std::string> left;
    for (const auto& group : batch.groups)
        left.push_back(group.Key().substr(h.outDir.size()));
    EXPECT_EQ(left, s.groupsLeft) << s.label;
    for (const char* name : {"A", "B", "C", "D", "E"}) {
        // A stopped output may be the old text or the whole new data, but nothing in between.
        if (std::find(s.stopped.begin(), s.stopped.end(), name) != s.stopped.end()) {
            const std::string text = readFile(h.out(name));
            EXPECT_TRUE(text == "old" || text == (name == std::string("A") ? dataA : dataB)) << s.label;
            continue;
        }
        const bool decoded = std::find(s.decoded.begin(), s.decoded.end(), name) != s.decoded.end();
        // A file that was never written counts as old, so D and E pass when no job wrote them.
        const bool old = readFile(h.out(name)) == "old" || !std::filesystem::exists(h.out(name));
        EXPECT_EQ(old, !decoded) << s.label << ": " << name;
    }
    EXPECT_EQ(batch.stopFlagAfter, s.stopFlagAfter) << s.label;
}

using Answer = HeadlessJobHost::OverwriteReply;

// Trace of the rename-refused script: naming A's output "B" clashes with group B, so A is asked
// again. "E" is free and gets the data, and B is then skipped, giving the questions A, A, B.
INSTANTIATE_TEST_SUITE_P(Scripts, BatchOverwriteTest, ::testing::Values(
    OverwriteScript{"skip A, overwrite B", {{3, ""}, {1, ""}}, {"A", "B"}, {"B"}, {"B"}, 0},
    OverwriteScript{"overwrite A, new free name for B", {{1, ""}, {1, "D"}}, {"A", "B"}, {"A", "D"}, {"A", "D"}, 0},
    OverwriteScript{"a new name that exists is asked about again", {{1, "C"}, {1, ""}, {3, ""}},
                    {"A", "C", "B"}, {"C"}, {"C"}, 0},
    OverwriteScript{"a new name equal to another group's output is refused",
                    {{1, "B"}, {1, "E"}, {3, ""}}, {"A", "A", "B"}, {"E"}, {"E"}, 0},
    OverwriteScript{"cancel with no job running", {{2, ""}}, {"A"}, {"A", "B"}, {}, 0},
    OverwriteScript{"cancel with a job running", {{1, ""}, {2, ""}}, {"A", "B"}, {"A", "B"}, {"A"}, 1, {"A"}}),
                         testing_support::ByLabel());

TEST(Batch, OverwriteSettingAsksNothing)
{
    DecodeHarness h;
    // With overwriting switched on, an existing output is replaced without any question.
    h.profile->SetDecodeOverwriteFiles(1);
    const std::string data = randomBytes(45 * 20, 26);
    const std::string a = writeParts(h, data, {"a.uue"}, "A")[0];
    h.dir.write("out/A", "old");
    const Batch batch = runBatch(h, {a});
    EXPECT_TRUE(h.host->overwriteQuestions().empty());
    EXPECT_TRUE(readFile(h.out("A")) == data);
}

TEST(Batch, BeginLineWithoutNameFallsBackToThePartsName)
{
    DecodeHarness h;
    const std::string data = randomBytes(45 * 20, 27);
    // The begin line names "..", which gives no name, so the output takes the part's file name
    // less its extension.
    const std::string part = writeParts(h, data, {"photo.uue"}, "..")[0];
    runBatch(h, {part});
    EXPECT_TRUE(readFile(h.out("photo")) == data);
}

// Kestal's own split output comes back whole, also when its last part holds
// fewer than eight full lines, and a set of more than a thousand parts in the
// order of their numbers.
TEST(Batch, DecodesKestalsOwnSplitOutput)
{
    testing_support::EncodeHarness e;
    e.profile->SetMultiPartOutput(1);
    // The smallest part size makes many parts, more than a thousand for the largest input.
    e.profile->SetMaxPartSize(1);
    e.profile->SetDecodeConfirmFileOrder(0);
    e.profile->SetDecodeOverwriteFiles(1);
    bool shortLastPart = false;
    std::size_t mostParts = 0;
    std::vector<std::size_t> sizes;
    for (std::size_t size = 1400; size <= 2800; size += 100)
        sizes.push_back(size);
    // 1040 * 16 * 45 = 748800 bytes.
    sizes.push_back(1040 * 16 * 45);
    for (std::size_t size : sizes) {
        const std::string name = "f" + std::to_string(size) + ".bin";
        const std::string data = randomBytes(size, static_cast<std::uint32_t>(size));
        const std::size_t before = e.host.createdFiles().size();
        ASSERT_TRUE(e.Encode(e.input(name, data)).finished);
        const auto created = e.host.createdFiles();
        // The parts for this size are the files created since the count before encoding; the
        // std::set orders them by path.
        const std::set<std::string> parts(created.begin() + static_cast<std::ptrdiff_t>(before), created.end());
        ASSERT_GT(parts.size(), 1u);
        mostParts = std::max(mostParts, parts.size());
        const std::string last = readFile(*parts.rbegin());
        // Counts full lines in the last part: each CRLF followed by 'M', plus one when the file
        // itself starts with 'M'.
        std::size_t fullLines = 0;
        for (std::size_t at = 0; (at = last.find("\r\nM", at)) != std::string::npos; ++at)
            ++fullLines;
        fullLines += last.rfind('M', 0) == 0 ? 1 : 0;
        shortLastPart = shortLastPart || fullLines < 8;

        const std::string decodeDir = e.dir.str() + "/decoded/";
        std::filesystem::create_directories(decodeDir);
        e.host.setDropDirectory(decodeDir);
        { ProcessFiles files(parts, &e.host, nullptr, e.host.jobs.aUUDecodeSet, e.host.jobs.aUUEncodeList); }
        EXPECT_EQ(e.host.jobs.aUUDecodeSet.size(), 1u) << size;
        EXPECT_EQ(e.host.jobs.aUUEncodeList.size(), 0u) << size;
        // Jobs run after the queuing, so the output is only read once they have all finished.
        ASSERT_TRUE(e.host.waitForJobs());
        // The drop directory is restored so the next size encodes into the usual output directory.
        e.host.setDropDirectory(e.outDir);
        EXPECT_TRUE(readFile(decodeDir + name) == data) << size << " bytes in " << parts.size() << " parts";
    }
    EXPECT_TRUE(shortLastPart) << "some size must leave fewer than eight full lines for the last part";
    EXPECT_GT(mostParts, 1000u);
    EXPECT_TRUE(e.boxes.shown().empty());
}

// A short last part joins its group only right behind a part of it whose data
// has not reached its end, and only when the names differ in their number.
struct ShortRunCase {
    const char* label;
    std::vector<std::string> names;  // the first part and the short file (and others)
    bool firstEnds;                  // the first part's data reaches its end
    std::string shortText;
    bool joins;
    std::string extra;  // the bytes the short part adds when it joins
};

class BatchShortRunTest : public ::testing::TestWithParam<ShortRunCase> {};

// A begin line and ten full lines of data make the first part; the second file is short and may
// join it.
TEST_P(BatchShortRunTest, JoinsOnlyWhereThePartBeforeAsks)
{
    const ShortRunCase& c = GetParam();
    DecodeHarness h;
    h.profile->SetDecodeConfirmFileOrder(0);
    // Deleting sources is switched on to show that a joined short part goes through the decode job
    // like any other part.
    h.profile->SetDecodeDeleteSource(1);
    const std::string data = randomBytes(45 * 10, 31);
    // 450 bytes encode as ten 45-byte lines, enough to make the first part a first part.
    std::string first = "begin 644 s.bin\r\n" + joinLines(uuDataLines(data.substr(0, 450)));
    if (c.firstEnds)
        first += "end\r\n";
    std::set<std::string> dropped{h.part(c.names[0], first), h.part(c.names[1], c.shortText)};
    for (std::size_t i = 2; i < c.names.size(); ++i)
        dropped.insert(h.part(c.names[i], "some plain text\r\n"));
    const Batch batch = runBatch(h, dropped);
    ASSERT_TRUE(batch.finished);
    ASSERT_EQ(batch.groups.size(), 1u) << c.label;
    // Only the short file's membership in the single group is checked.
    EXPECT_EQ(batch.groups.begin()->Parts()->count(h.dir.str() + "/" + c.names[1]), c.joins ? 1u : 0u) << c.label;
    // The first part always decodes; every other file is encoded, and the short one is too unless
    // it joins.
    EXPECT_EQ(batch.encodeStarted, c.names.size() - (c.joins ? 2 : 1)) << c.label;
    if (c.joins) {
        EXPECT_TRUE(readFile(h.out("s.bin")) == data + c.extra) << c.label;
        EXPECT_TRUE(h.boxes.shown().empty()) << c.label;
    }
}

// Gives the last line of a set whose encoded data ended in blanks that were removed, plus the end
// line and size trailer.
std::string strippedShortPart()
{
    // The last line carries zeros at its end, whose blanks a mailer removed.
    std::string line = uuDataLines(std::string("AB") + std::string(10, '\0')).front();
    while (line.back() == ' ')
        line.pop_back();
    // 450 + 12 = 462, the size the trailer gives for the whole file.
    return line + "\r\nend\r\noriginal file size 462 bytes\r\n";
}

// The short part joins only when it directly follows, in part order, a part whose data has no end
// line, has an end line of its own and continues that part's name in series. The added bytes come
// from its data lines.
INSTANTIATE_TEST_SUITE_P(Cases, BatchShortRunTest, ::testing::Values(
    ShortRunCase{"zero-length line alone", {"s.001", "s.002"}, false, " \r\nend\r\n", true, ""},
    ShortRunCase{"stripped trailing blanks", {"s.009", "s.010"}, false, strippedShortPart(), true,
                 std::string("AB") + std::string(10, '\0')},
    ShortRunCase{"a plain file named otherwise", {"report.001", "report.rb"}, false, "#TODO\r\nend\r\n", false, ""},
    ShortRunCase{"after data that reached its end", {"s.001", "s.002"}, true, "#TODO\r\nend\r\n", false, ""},
    ShortRunCase{"not directly after the part", {"s.001", "s.003", "s.002"}, false, "#TODO\r\nend\r\n", false, ""},
    ShortRunCase{"no end line", {"s.001", "s.002"}, false, "#TODO\r\n", false, ""}),
                         testing_support::ByLabel());

} // namespace
