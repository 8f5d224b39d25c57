// Intact uuencoded text as the common writers produce it, passed through the
// common splitters, must decode to the exact original with nothing said:
// no message box, the job complete, the sources deleted as after any clean
// decode. Each case takes a random file of a size from a spread, one writer
// (sharutils, Python's binascii with blanks or backquotes, Kestal's own
// encoder whole or in parts), one line ending and one splitter,
// and drops every part as one batch.
#include "support/decodeharness.h"
#include "support/dropbatch.h"
#include "support/encodeharness.h"
#include "support/peers.h"
#include "support/sanitized.h"
#include "support/testdata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace {

using testing_support::DecodeHarness;
using testing_support::DroppedFile;
using testing_support::EncodeHarness;
using testing_support::havePeer;
using testing_support::Peer;
using testing_support::randomBytes;
using testing_support::readFile;
using testing_support::runPeer;
using testing_support::sanitized;

enum class Writer { sharutils, pythonBlanks, pythonBackquotes, kestal };
// bytesBeforeLf: `split -b` with the size that makes the first cut right
// before a line feed (after the CR of a CR LF): the first part's last line
// is whole but without its line end, the second and last part starts with
// the rest of it.
enum class Splitter { none, lines, bytes, letters, bytesBeforeLf };

struct CleanCase {
    Writer writer;
    unsigned partKb;  // Kestal's part size; 0 writes one file
    bool crlf;
    Splitter splitter;
    std::size_t size;
    bool zeros = false;  // a file of zeros, whose data lines all repeat, instead of random bytes
};

std::string withLineEnds(const std::string& text, bool crlf)
{
    std::string converted;
    converted.reserve(text.size() + text.size() / 32);
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n')
            continue;
        if (text[at] == '\n' && crlf)
            converted += '\r';
        converted += text[at];
    }
    return converted;
}

std::vector<DroppedFile> filesIn(const std::string& directory)
{
    std::vector<DroppedFile> files;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        files.push_back({entry.path().filename().string(), readFile(entry.path().string())});
    std::sort(files.begin(), files.end(), [](const DroppedFile& a, const DroppedFile& b) { return a.name < b.name; });
    return files;
}

// Kestal's own output, whole or in parts, with the chosen line ends.
std::vector<DroppedFile> kestalEncoding(EncodeHarness& h, const CleanCase& c, const std::string& input)
{
    h.profile->SetMultiPartOutput(c.partKb > 0 ? 1 : 0);
    if (c.partKb > 0)
        h.profile->SetMaxPartSize(c.partKb);
    EXPECT_TRUE(h.Encode(input).finished);
    std::vector<DroppedFile> files = filesIn(h.outDir);
    for (DroppedFile& file : files) {
        file.bytes = withLineEnds(file.bytes, c.crlf);
        std::filesystem::remove(h.out(file.name));
    }
    return files;
}

// The text cut by coreutils `split` as a user would: numbered suffixes for
// lines and bytes (x000, x001, ...), its own letters otherwise (xaa, xab,
// ...). A few parts; byte cuts fall inside lines.
std::vector<DroppedFile> splitText(EncodeHarness& h, const std::string& text, Splitter splitter)
{
    if (splitter == Splitter::none)
        return {{"f.uue", text}};
    const std::string whole = h.dir.write("whole.uue", text);
    const std::string directory = h.dir.str() + "/split/";
    std::filesystem::create_directories(directory);
    const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    std::vector<std::string> arguments;
    switch (splitter) {
    case Splitter::lines:
        arguments = {"-l", std::to_string(std::max<std::size_t>(13, (lines + 2) / 3)), "-d", "-a", "3"};
        break;
    case Splitter::bytes:
        arguments = {"-b", std::to_string(std::max<std::size_t>(1400, (text.size() + 2) / 3)), "-d", "-a", "3"};
        break;
    case Splitter::letters:
        arguments = {"-l", std::to_string(std::max<std::size_t>(13, (lines + 3) / 4))};
        break;
    case Splitter::bytesBeforeLf:
        arguments = {"-b", std::to_string(text.find('\n', text.size() / 2)), "-d", "-a", "3"};
        break;
    case Splitter::none:
        break;
    }
    arguments.push_back(whole);
    arguments.push_back(directory + "x");
    EXPECT_EQ(runPeer(Peer::split, arguments), 0);
    return filesIn(directory);
}

std::vector<DroppedFile> encoding(EncodeHarness& h, const CleanCase& c, const std::string& data)
{
    const std::string input = h.input("f.bin", data);
    if (c.writer == Writer::kestal && c.partKb > 0)
        return kestalEncoding(h, c, input);
    std::string text;
    const std::string written = h.dir.str() + "/written.uue";
    switch (c.writer) {
    case Writer::sharutils:
        EXPECT_EQ(runPeer(Peer::uuencode, {input, "f.bin"}, written), 0);
        text = readFile(written);
        break;
    case Writer::pythonBlanks:
    case Writer::pythonBackquotes:
        EXPECT_EQ(testing_support::runPythonUuencode(input, "f.bin", c.writer == Writer::pythonBackquotes, written), 0);
        text = readFile(written);
        break;
    case Writer::kestal:
        text = kestalEncoding(h, c, input).at(0).bytes;
        break;
    }
    return splitText(h, withLineEnds(text, c.crlf), c.splitter);
}

std::string label(const CleanCase& c)
{
    static const char* const writers[] = {"Sharutils", "PythonBlanks", "PythonBackquotes", "Kestal"};
    static const char* const splitters[] = {"Whole", "SplitLines", "SplitBytes", "SplitLetters", "SplitBytesBeforeLf"};
    std::string text = writers[static_cast<int>(c.writer)];
    if (c.writer == Writer::kestal)
        text += c.partKb > 0 ? std::to_string(c.partKb) + "KbParts" : "Unsplit";
    text += c.crlf ? "_Crlf_" : "_Lf_";
    text += splitters[static_cast<int>(c.splitter)] + std::string("_") + std::to_string(c.size) + "Bytes";
    return c.zeros ? text + "OfZeros" : text;
}

// What a failure prints for the case: its label, not its bytes.
void PrintTo(const CleanCase& c, std::ostream* os)
{
    *os << label(c);
}

std::vector<CleanCase> cleanCases()
{
    const std::size_t large = sanitized() ? 256 * 1024 : 1024 * 1024;
    const std::size_t several = sanitized() ? 1024 * 1024 + 17 : 6 * 1024 * 1024 + 17;
    // Fewer than eight full lines is a plain file for classification: the
    // small sizes go whole to a decode job, and splitting them makes no parts.
    const std::size_t small[] = {0, 1, 44, 45, 46};
    const std::size_t sizes[] = {400, 3000, 20000, large};
    const Writer textWriters[] = {Writer::sharutils, Writer::pythonBlanks, Writer::pythonBackquotes, Writer::kestal};
    std::vector<CleanCase> cases;
    for (const bool crlf : {false, true}) {
        for (const Writer writer : textWriters) {
            for (const std::size_t size : small)
                cases.push_back({writer, 0, crlf, Splitter::none, size});
            for (const Splitter splitter : {Splitter::none, Splitter::lines, Splitter::bytes, Splitter::letters}) {
                for (const std::size_t size : sizes)
                    cases.push_back({writer, 0, crlf, splitter, size});
            }
        }
        for (const unsigned kb : {1u, 2u, 7u, 32u}) {
            for (const std::size_t size : sizes)
                cases.push_back({Writer::kestal, kb, crlf, Splitter::none, size});
        }
    }
    for (const Writer writer : {Writer::sharutils, Writer::pythonBlanks, Writer::kestal}) {
        for (const bool crlf : {false, true})
            cases.push_back({writer, 0, crlf, Splitter::bytesBeforeLf, 20000});
    }
    // Files whose parts start alike (and hold alike lines throughout) are
    // still one series, whatever names the splitter gives.
    for (const Splitter splitter : {Splitter::lines, Splitter::bytes, Splitter::letters}) {
        for (const std::size_t size : {1000, 20000}) {
            cases.push_back({Writer::sharutils, 0, false, splitter, size, true});
            cases.push_back({Writer::pythonBackquotes, 0, true, splitter, size, true});
        }
    }
    cases.push_back({Writer::kestal, 1, true, Splitter::none, 20000, true});
    // A few of several megabytes.
    cases.push_back({Writer::sharutils, 0, false, Splitter::bytes, several});
    cases.push_back({Writer::pythonBackquotes, 0, true, Splitter::letters, several});
    cases.push_back({Writer::pythonBlanks, 0, true, Splitter::none, several});
    cases.push_back({Writer::kestal, 32, false, Splitter::none, several});
    return cases;
}

const char* missingPeer(const CleanCase& c)
{
    if (c.writer == Writer::sharutils && !havePeer(Peer::uuencode))
        return "sharutils uuencode is not installed";
    if ((c.writer == Writer::pythonBlanks || c.writer == Writer::pythonBackquotes) && !havePeer(Peer::python))
        return "python3 is not installed";
    if (c.splitter != Splitter::none && !havePeer(Peer::split))
        return "split is not installed";
    return nullptr;
}

std::string outcomeName(UUDecode::Outcome outcome)
{
    static const char* const names[] = {"running", "complete", "incomplete", "failed", "stopped", "refused", "doubtful"};
    return names[static_cast<int>(outcome)];
}

class CleanInputTest : public ::testing::TestWithParam<CleanCase> {};

TEST_P(CleanInputTest, DecodesExactlyWithNoReport)
{
    const CleanCase& c = GetParam();
    if (const char* missing = missingPeer(c))
        GTEST_SKIP() << missing;
    EncodeHarness h;
    const std::string data =
        c.zeros ? std::string(c.size, '\0') : randomBytes(c.size, static_cast<std::uint32_t>(c.size * 7 + c.partKb));
    const std::vector<DroppedFile> parts = encoding(h, c, data);
    ASSERT_FALSE(parts.empty());

    if (c.size < 8 * 45) {
        // Classification takes so short a text for a plain file; the decode
        // job itself must still read it whole.
        DecodeHarness d;
        std::vector<std::string> paths;
        for (const DroppedFile& part : parts)
            paths.push_back(d.part(part.name, part.bytes));
        const DecodeHarness::Result result = d.Decode(paths, d.out("f.bin"));
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(outcomeName(result.outcome), "complete");
        EXPECT_TRUE(result.messages.empty()) << result.messages.front();
        EXPECT_TRUE(result.output == data) << result.output.size() << " bytes of " << data.size();
        return;
    }

    const testing_support::DropOutcome outcome = dropBatch(h, parts);
    EXPECT_EQ(outcome.encodes, 0u) << "a part was taken for a plain file";
    ASSERT_EQ(outcome.decodes.size(), 1u) << "one decode job for " << parts.size() << " parts";
    EXPECT_EQ(outcome.decodes[0].first, outcome.outDir + "f.bin");
    EXPECT_EQ(outcomeName(outcome.decodes[0].second), "complete");
    EXPECT_TRUE(outcome.messages.empty()) << outcome.messages.front();
    const std::string decoded = readFile(outcome.outDir + "f.bin");
    EXPECT_TRUE(decoded == data) << decoded.size() << " bytes of " << data.size() << " from " << parts.size()
                                 << " parts";
    EXPECT_EQ(outcome.sourcesLeft, 0u) << "a clean decode lets its sources go";
}

INSTANTIATE_TEST_SUITE_P(Peers, CleanInputTest, ::testing::ValuesIn(cleanCases()),
                         [](const ::testing::TestParamInfo<CleanCase>& info) { return label(info.param); });

} // namespace
