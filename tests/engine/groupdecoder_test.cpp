// The decoding rules of the part loop: what it takes for data, where it
// looks for a run, how it reports a broken one. Most cases go through a whole
// decode job, which is how the loop meets its text.

#include "engine/groupdecoder.h"

#include "engine/decode.h"

#include "core/language.h"
#include "platform/iexception.h"
#include "support/casenames.h"
#include "support/decodeharness.h"
#include "support/encodeharness.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

using testing_support::DecodeHarness;
using testing_support::filledText;
using testing_support::joinLines;
using testing_support::kestalText;
using testing_support::randomBytes;
using testing_support::readFile;
using testing_support::uuDataLines;
using testing_support::UuStyle;

namespace {

// ---------------------------------------------------------------------------
// Text as Kestal and other encoders write it, whatever the alignment of its
// last lines to the batches of four, the line ends and the zero character.

struct AlignmentCase {
    // Number of bytes encoded; the listed sizes sit on and next to multiples of 45, so the last
    // line is full, one byte short or one byte over.
    std::size_t size;
    bool lf;
    // Character used to encode a zero six-bit value, a blank or a backquote; the codec test below
    // decodes both to zero bytes.
    char zero;
};

// Each case encodes random bytes with the Kestal writer and expects them back byte for byte, with
// no message.
class DecodeAlignmentTest : public ::testing::TestWithParam<AlignmentCase> {};

TEST_P(DecodeAlignmentTest, DecodesCompletely)
{
    const AlignmentCase& c = GetParam();
    DecodeHarness h;
    // The seed mixes size and zero character, so the two zero-character variants of one size get
    // different data: size 45 with a backquote (96) seeds 45 * 7 + 96 = 411.
    const std::string data = randomBytes(c.size, static_cast<std::uint32_t>(c.size * 7 + c.zero));
    UuStyle style;
    style.lineEnd = c.lf ? "\n" : "\r\n";
    style.zero = c.zero;
    const auto result = h.Decode({h.part("data.uue", kestalText(data, "data.bin", style))});
    ASSERT_TRUE(result.finished);
    // The streamed front() is only evaluated when the expectation fails, which is when the list is
    // not empty.
    EXPECT_TRUE(result.messages.empty()) << result.messages.front();
    ASSERT_TRUE(result.outputExists);
    // Size is compared first, so a truncated output reports its length before the whole-content
    // comparison.
    EXPECT_EQ(result.output.size(), data.size());
    EXPECT_TRUE(result.output == data);
}

// Every size is crossed with both line ends and both zero characters, giving four cases per size
// and 84 in all.
std::vector<AlignmentCase> alignmentCases()
{
    std::vector<AlignmentCase> cases;
    for (std::size_t size : {0, 1, 2, 44, 45, 46, 89, 90, 91, 359, 360, 361, 405, 450, 451, 495, 496, 540, 541, 586, 1234})
        for (bool lf : {false, true})
            for (char zero : {' ', '`'})
                cases.push_back({size, lf, zero});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Sizes, DecodeAlignmentTest, ::testing::ValuesIn(alignmentCases()),
                         [](const auto& info) {
                             const AlignmentCase& c = info.param;
                             // Names read like "45_bytes_LF_backquote", so a failing case shows
                             // its size, line end and zero character.
                             return std::to_string(c.size) + (c.lf ? "_bytes_LF" : "_bytes_CRLF")
                                    + (c.zero == '`' ? "_backquote" : "_blank");
                         });

// ---------------------------------------------------------------------------
// Finding runs and where decoding goes on after a broken one.

struct SearchCase {
    // Shown with each failure, and turned into the test name by ByLabel.
    const char* label;
    std::string text;
    std::string expected;
    // Message ids expected in this order; each is filled with the output name, and 5032 also with
    // the part name.
    std::vector<unsigned long> messages;
};

class DecodeSearchTest : public ::testing::TestWithParam<SearchCase> {};

TEST_P(DecodeSearchTest, DecodesWhatTheRulesFind)
{
    const SearchCase& c = GetParam();
    DecodeHarness h;
    const auto result = h.Decode({h.part("part", c.text)});
    ASSERT_TRUE(result.finished);
    std::vector<std::string> expectedMessages;
    for (unsigned long id : c.messages) {
        // A doubt names the part before the output.
        expectedMessages.push_back(id == 5032 ? filledText(id, {h.part("part", c.text), h.out("out.bin")})
                                              : filledText(id, {h.out("out.bin")}));
    }
    EXPECT_EQ(result.messages, expectedMessages) << c.label;
    EXPECT_EQ(result.output.size(), c.expected.size()) << c.label;
    EXPECT_TRUE(result.output == c.expected) << c.label;
}

// Seed 900 and 900 bytes: twenty 45-byte lines, so lines(0, 20) is the whole run.
const std::string data900 = randomBytes(900, 900);  // 20 full lines
const std::vector<std::string> lines900 = uuDataLines(data900);

// Joins the encoded lines from index `from` up to but not including `to`.
std::string lines(std::size_t from, std::size_t to, const std::vector<std::string>& lines = lines900)
{
    return joinLines(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(from),
                                              lines.begin() + static_cast<std::ptrdiff_t>(to)));
}

// Lines are numbered, so no two junk lines are equal.
std::string junk(std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += "junk line " + std::to_string(i) + "\r\n";
    return text;
}

std::string body()
{
    return "begin 644 x\r\n" + lines(0, lines900.size()) + "end\r\n";
}

std::string withBadCharacter()
{
    std::vector<std::string> lines = lines900;
    lines[10][21] = 'q';  // in the sixth group: bytes 15 to 17 of the line
    return "begin 644 x\r\n" + joinLines(lines) + "end\r\n";
}

std::string strippedBlanks()
{
    std::string zeros(900, '\0');
    for (std::size_t i = 0; i < zeros.size(); i += 45)
        zeros[i] = 'A';  // each line: one byte, then zeros written as blanks
    std::string text = "begin 644 x\n";
    for (std::string line : uuDataLines(zeros)) {
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        text += line + "\n";
    }
    return text + "end\n";
}

std::string shortFirstLines()
{
    // LF line ends, and the run's first lines differ in length from the
    // eighth (a check character appended): the run's start is found exactly.
    std::string text = "begin 644 x\n";
    for (std::size_t i = 0; i < lines900.size(); ++i)
        text += lines900[i] + (i < 2 ? "M" : "") + "\n";
    return text + "end\n";
}

std::string binaryJunk()
{
    std::string junk = randomBytes(20000, 5);
    for (char& c : junk) {
        // After this no junk byte is an 'M' or an 'e'; those characters appear only on the lines
        // from the begin line on.
        if (c == 'M' || c == 'e')
            c = 'm';
    }
    // The newline before "begin" ends the last junk line, so the begin line starts a line of its
    // own.
    return junk + "\nbegin 644 x\r\n" + lines(0, lines900.size()) + "end\r\n";
}

// Worked numbers: lines900[3] is 61 characters, plus 193 makes 254, and bytes 135 to 180 (the
// fourth line) are dropped with 5032; ten lines give 450 bytes, so a size line of 451 reports 5030
// and one of 450 reports nothing.
INSTANTIATE_TEST_SUITE_P(Cases, DecodeSearchTest, ::testing::Values(
    SearchCase{"run after begin and header lines", junk(200) + body(), data900, {}},
    SearchCase{"one or two M header lines are passed over",
               "MIME-Version: 1.0\r\nMessage-ID: <1@x>\r\n\r\n" + body(), data900, {}},
    SearchCase{"three M header lines before the begin line are not data",
               "MIME-Version: 1.0\r\nMessage-ID: <1@x>\r\nMail-Followup-To: y\r\n\r\n" + body(), data900, {}},
    SearchCase{"three M header lines in a part without a begin line are taken for a run's start",
               "MIME-Version: 1.0\r\nMessage-ID: <1@x>\r\nMail-Followup-To: y\r\n\r\n" + lines(0, lines900.size())
                   + "end\r\n",
               data900.substr(5 * 45), {5001}},
    SearchCase{"another line between the fourth and the fifth",
               "begin 644 x\r\n" + lines(0, 4) + "interruption\r\n" + lines(4, 21) + "end\r\n",
               data900.substr(8 * 45), {5001}},
    SearchCase{"another line after the first: the run starts again",
               lines(0, 1, uuDataLines(randomBytes(45, 1))) + "interruption\r\n" + body(), data900, {}},
    SearchCase{"a batch that begins with end", "begin 644 x\r\n" + lines(0, 8) + "end\r\n",
               data900.substr(0, 8 * 45), {}},
    SearchCase{"a character that is not a code keeps the bytes before it", withBadCharacter(),
               data900.substr(0, 10 * 45 + 15) + data900.substr(11 * 45), {5002}},
    SearchCase{"a length character that is not a code writes nothing",
               "begin 644 x\r\n" + lines(0, 8) + "x\r\nend\r\n", data900.substr(0, 8 * 45), {5002}},
    SearchCase{"trailing blanks stripped by a mailer", strippedBlanks(),
               [] { std::string z(900, '\0'); for (std::size_t i = 0; i < 900; i += 45) z[i] = 'A'; return z; }(),
               {}},
    SearchCase{"first lines longer than the eighth, LF line ends", shortFirstLines(), data900, {}},
    SearchCase{"a data line of 254 characters is a damaged one, and the run goes on",
               "begin 644 x\r\n" + lines(0, 3) + lines900[3] + std::string(193, 'A') + "\r\n" + lines(4, 21) + "end\r\n",
               data900.substr(0, 135) + data900.substr(180), {5032}},
    SearchCase{"binary junk and NUL bytes before the run", binaryJunk(), data900, {}},
    SearchCase{"a line ending in blanks made longer inside is no line with blanks appended", [] {
                   // 30 random bytes and 15 zeros give one full 45-byte line whose tail is blanks;
                   // "3D" is inserted inside it, before the blanks, so the line is two characters
                   // long.
                   std::string line = uuDataLines(randomBytes(30, 5) + std::string(15, '\0')).front();
                   line.insert(10, "3D");
                   // The damaged line stands in for lines900[3], so the expected output drops
                   // bytes 135 to 180 and keeps the rest.
                   return "begin 644 x\r\n" + lines(0, 3) + line + "\r\n" + lines(4, 20) + "end\r\n";
               }(), data900.substr(0, 135) + data900.substr(180), {5032}},
    SearchCase{"a last line ending in blanks made longer inside is no line with blanks appended", [] {
                   // 13 bytes and 6 zeros make a short last line; inserting inside it gives an
                   // extra line after the full 900 bytes, which adds nothing to the output and is
                   // reported with 5002.
                   std::string line = uuDataLines(randomBytes(13, 6) + std::string(6, '\0')).front();
                   line.insert(9, "3D");
                   return "begin 644 x\r\n" + lines(0, 20) + line + "\r\n \r\nend\r\n";
               }(), data900, {5002}},
    SearchCase{"blanks appended to every line", [] {
                   std::string text = "begin 644 x   \r\n" + lines(0, 20) + "end   \r\n";
                   // Each found CRLF gets three blanks before it; stepping by 5 passes those three
                   // blanks and the CRLF, so the same CRLF is not found again.
                   for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 5)
                       text.insert(at, "   ");
                   return text;
               }(), data900, {}},
    SearchCase{"CR without LF is one long line", [] {
                   std::string t = body();
                   // With every LF turned into CR the part has no line end at all, so nothing is
                   // decoded and 5030 is reported.
                   for (char& c : t) if (c == '\n') c = '\r';
                   return t; }(), "", {5030}},
    SearchCase{"a line cut off by the end of the part is not data",
               "begin 644 x\r\n" + lines(0, 10) + lines900[10].substr(0, 29), data900.substr(0, 10 * 45), {5030}},
    SearchCase{"a run without its end", "begin 644 x\r\n" + lines(0, 10), data900.substr(0, 10 * 45), {5030}},
    SearchCase{"fewer bytes than the size line says",
               "begin 644 x\r\n" + lines(0, 10) + "end\r\noriginal file size 451 bytes\r\n",
               data900.substr(0, 10 * 45), {5030}},
    SearchCase{"a size line that matches", "begin 644 x\r\n" + lines(0, 10) + "end\r\noriginal file size 450 bytes\r\n",
               data900.substr(0, 10 * 45), {}}),
                         testing_support::ByLabel());

// A run that begins near the end of a 256-line search window is carried into
// the next search, whatever line of the window it begins on.
class DecodeWindowTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(DecodeWindowTest, RunAcrossTheSearchWindowIsWhole)
{
    DecodeHarness h;
    // No begin line: GetParam() junk lines, then the twenty data lines and "end", so the run
    // starts on line GetParam() + 1.
    const auto result = h.Decode({h.part("part", junk(GetParam()) + lines(0, lines900.size()) + "end\r\n")});
    EXPECT_TRUE(result.messages.empty());
    EXPECT_TRUE(result.output == data900) << GetParam() << " lines before the run";
}

// 247 to 257 put the run's start at or after the last lines of the first 256-line window, and 511
// does so for the second window; 600 is far from both.
INSTANTIATE_TEST_SUITE_P(LinesBefore, DecodeWindowTest, ::testing::Values(247, 248, 250, 253, 255, 256, 257, 511, 600),
                         ::testing::PrintToStringParamName());

// ---------------------------------------------------------------------------
// The codec's pieces.

TEST(DecodeCodec, FourCharactersToThreeBytes)
{
    const uucodec::LineDecoder decoder;
    struct Case { const char* in; bool ok; std::string out; };
    const Case cases[] = {
        {"0V%T", true, "Cat"},
        {"    ", true, std::string(3, '\0')},
        {"````", true, std::string(3, '\0')},
        {"____", true, "\xFF\xFF\xFF"},
        {"0V%t", false, "   "},
        {"0\x7FV%", false, "   "},
    };
    // Input is read as four characters; the result and all three bytes are checked per case.
    for (const Case& c : cases) {
        // Filled with 1, 2, 3, which no case expects, so each case proves DecodeChars wrote all
        // three bytes, even on failure, where blanks are expected.
        unsigned char out[3] = {1, 2, 3};
        EXPECT_EQ(decoder.DecodeChars(c.in, out), c.ok) << c.in;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 3), c.out) << c.in;
    }
}

TEST(DecodeCodec, ExceptionsCarryTheirTextAndPlace)
{
    testing_support::LanguageFixture language;
    testing_support::TempDir dir;
    // Four 'M' lines, then "x", then four more; OpenPart is expected to throw, not to return a
    // search result.
    const std::string broken = dir.write("broken", "M1\r\nM2\r\nM3\r\nM4\r\nx\r\nM5\r\nM6\r\nM7\r\nM8\r\n");
    GroupDecoder job;
    try {
        job.OpenPart(broken);
        FAIL() << "a broken run must throw";
    } catch (const IInvalidRequest& e) {
        EXPECT_EQ(e.text(), loadText(5001));
        EXPECT_EQ(e.errorId(), 0u);
        EXPECT_FALSE(e.isRecoverable());
        ASSERT_EQ(e.locations().size(), 1u);
        EXPECT_EQ(e.locations()[0].fileName, "src/decode");
        EXPECT_EQ(e.locations()[0].functionName, "UUDecode::SeekEncodedData()");
        EXPECT_EQ(e.locations()[0].lineNumber, 413u);
    }

    const std::string bad = dir.write("bad", joinLines(std::vector<std::string>(8, "M" + std::string(59, 'A') + "a")));
    GroupDecoder badJob;
    ASSERT_EQ(badJob.OpenPart(bad), GroupDecoder::Search::runFound);
    OutputFile out;
    ASSERT_EQ(out.open(dir.str() + "/out"), OutputFile::OpenResult::opened);
    try {
        badJob.Decode(out);
        FAIL() << "a lowercase letter must throw";
    } catch (const IInvalidRequest& e) {
        EXPECT_EQ(e.text(), loadText(5002));
        ASSERT_EQ(e.locations().size(), 1u);
        EXPECT_EQ(e.locations()[0].functionName, "UUDecode::Decode(ofstream&)");
        EXPECT_EQ(e.locations()[0].lineNumber, 510u);
    }
    out.close();
    EXPECT_EQ(readFile(dir.str() + "/out").size(), 42u) << "the bytes before the bad group are written";
}

// Parts the batch read ahead stand in for the files under their names, and
// only for those: one read ahead under a name the group does not have is
// passed over, and the parts around it are still found.
TEST(DecodeCodec, PartsReadAheadStandInForTheirOwnNamesOnly)
{
    testing_support::TempDir dir;
    const std::string data = randomBytes(45 * 40, 21);
    const std::vector<std::string> lines = uuDataLines(data);
    const std::vector<std::string> other = uuDataLines(randomBytes(45 * 40, 22));
    const auto text = [](const std::vector<std::string>& from, std::size_t first, std::size_t last) {
        return joinLines(std::vector<std::string>(from.begin() + first, from.begin() + last));
    };
    const std::string begin = "begin 644 x\r\n";
    const std::string end = "end\r\n";
    // On disk the second and fourth parts hold other data; what the batch
    // read of them is this data.
    UUDecodeGroup::PartSet parts{dir.write("p.001", begin + text(lines, 0, 10)), dir.write("p.002", text(other, 10, 20)),
                                 dir.write("p.003", text(lines, 20, 30)),
                                 dir.write("p.004", text(other, 30, other.size()) + end)};
    const std::string fourth = dir.write("fourth", text(lines, 30, lines.size()) + end);
    // A name outside the part set; its buffer "M!\n" would spoil the output if it were taken.
    const std::string stray = dir.str() + "/p.002a";
    // Returns a zeroed stat when the call fails, and records that failure as a test failure.
    const auto status = [](const std::string& path) {
        struct stat found {};
        EXPECT_EQ(::stat(path.c_str(), &found), 0);
        return found;
    };
    HandedOnParts readAhead;
    const std::string second = text(lines, 10, 20);
    // The second part is handed on as a memory copy of the right lines, with the status of its own
    // file.
    readAhead.add(*std::next(parts.begin()),
                  HandedOnPart(status(*std::next(parts.begin())), platform::IoBuffer::copyOf(second)));
    readAhead.add(stray, HandedOnPart(status(fourth), platform::IoBuffer::copyOf("M!\n")));
    int error = 0;
    // The fourth part is handed on as an open descriptor to "fourth" and carries that file's
    // status, not the status of p.004.
    readAhead.add(*parts.rbegin(), HandedOnPart(status(fourth), platform::FileDescriptor::open(fourth, O_RDONLY, 0, error)));

    GroupDecoder job;
    // Set before decodeParts, so every part name is looked up in readAhead first.
    job.readPartsFrom(&readAhead);
    OutputFile out;
    ASSERT_EQ(out.open(dir.str() + "/out"), OutputFile::OpenResult::opened);
    GroupDecoder::Events events;
    EXPECT_EQ(job.decodeParts(parts, out, events), GroupDecoder::Outcome::complete);
    out.close();
    EXPECT_TRUE(readFile(dir.str() + "/out") == data);
}

TEST(DecodeCodec, StopRequestEndsAfterTheBatch)
{
    testing_support::TempDir dir;
    const std::string data = randomBytes(45 * 40, 3);
    const std::string path = dir.write("p", kestalText(data, "x"));
    GroupDecoder job;
    ASSERT_EQ(job.OpenPart(path), GroupDecoder::Search::runFound);
    OutputFile out;
    ASSERT_EQ(out.open(dir.str() + "/out"), OutputFile::OpenResult::opened);
    testing_support::StopFlagGuard stop;
    // The stop is requested before Decode starts; the decoder still writes one batch of four
    // lines, 4 * 45 = 180 bytes, and returns 0.
    requestDecodeStop();
    const int result = job.Decode(out);
    out.close();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(readFile(dir.str() + "/out"), data.substr(0, 4 * 45));
}

} // namespace
