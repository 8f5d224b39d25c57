#include "engine/decode.h"

#include "core/commands.h"
#include "core/language.h"
#include "engine/outputregistry.h"
#include "platform/iexception.h"
#include "support/casenames.h"
#include "support/childtest.h"
#include "support/decodeharness.h"
#include "support/encodeharness.h"
#include "support/filesizelimit.h"
#include "support/ordinaryuser.h"
#include "support/peers.h"
#include "support/runfiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <thread>
#include <cstdlib>
#include <csignal>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>

using testing_support::DecodeHarness;
using testing_support::LoggingHost;
using testing_support::splitParts;
using testing_support::filledText;
using testing_support::havePeer;
using testing_support::joinLines;
using testing_support::kestalText;
using testing_support::LanguageLibraryGuard;
using testing_support::randomBytes;
using testing_support::readFile;
using testing_support::Peer;
using testing_support::runPeer;
using testing_support::uuDataLines;
using testing_support::UuStyle;

namespace {

// ---------------------------------------------------------------------------
// The line estimate behind the percent display.

TEST(DecodeCodec, EstimateOfLines)
{
    struct Case { std::uint64_t bytes; std::uint64_t lines; };
    const Case cases[] = {
        {0, 4294967246u}, {3099, 4294967295u}, {3100, 0}, {3161, 0}, {3162, 1}, {6200, 50}, {6262, 51},
        {std::uint64_t{6} << 30, (std::uint64_t{6} << 30) / 62 - 50},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UUDecode::estimateLines(c.bytes), c.lines) << c.bytes;
}

TEST(DecodeCodec, EstimateSumsPartsPastFourGibibytes)
{
    testing_support::TempDir dir;
    UUDecodeGroup::PartSet parts;
    for (const char* name : {"a", "b"}) {
        const std::string path = dir.str() + "/" + name;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, std::int64_t{3} << 30), 0);  // sparse: costs nothing
        ::close(fd);
        parts.insert(path);
    }
    parts.insert(dir.str() + "/missing");  // adds nothing
    EXPECT_EQ(UUDecode::estimateLines(parts), (std::uint64_t{6} << 30) / 62 - 50);
}

// ---------------------------------------------------------------------------
// The job from start to end.

TEST(DecodeJob, OnePartFromStartToEnd)
{
    DecodeHarness h;
    auto* host = new LoggingHost(h.outDir);
    h.host.reset(host);
    const std::string data = randomBytes(100000, 9);
    const std::string part = h.part("data.uue", kestalText(data, "data.bin"));
    const auto result = h.Decode({part});
    ASSERT_TRUE(result.finished);
    EXPECT_TRUE(result.output == data);
    EXPECT_EQ(host->events(), (std::vector<std::string>{"created " + h.out("out.bin"), "finished"}));
    EXPECT_EQ(host->growCount(), 1u);
    EXPECT_EQ(host->shrinkCount(), 1u);
    EXPECT_TRUE(result.row.canvasShown);
    EXPECT_TRUE(result.row.textsShown);
    EXPECT_EQ(result.row.sourceText, part);
    EXPECT_EQ(result.row.outputTexts, std::vector<std::string>{h.out("out.bin")});
    ASSERT_FALSE(result.row.armTicks.empty());
    EXPECT_EQ(result.row.armTicks.front(), 0u);
    // The percent only grows, never passes 100 and is never shown twice.
    ASSERT_FALSE(result.row.percents.empty());
    for (std::size_t i = 1; i < result.row.percents.size(); ++i)
        EXPECT_LT(result.row.percents[i - 1], result.row.percents[i]);
    EXPECT_LE(result.row.percents.back(), 100u);
}

TEST(DecodeJob, PercentStopsAtHundredWhenTheEstimateIsLow)
{
    // LF line ends make the estimate (bytes / 62) fall short of the lines.
    DecodeHarness h;
    UuStyle lf;
    lf.lineEnd = "\n";
    const std::string data = randomBytes(45 * 5000, 4);
    const auto result = h.Decode({h.part("p", kestalText(data, "d", lf))});
    // Each line moves the value by less than one, so every step from 1 to
    // 100 is shown once, and nothing after 100.
    std::vector<unsigned> steps(100);
    for (unsigned i = 0; i < 100; ++i)
        steps[i] = i + 1;
    EXPECT_EQ(result.row.percents, steps);
}

TEST(DecodeJob, SmallPartsKeepTheDisplayAtZero)
{
    DecodeHarness h;
    for (std::size_t size : {1800, 2200}) {  // about 3000 and 3100 to 3161 bytes of text
        const std::string data = randomBytes(size, 8);
        const auto result = h.Decode({h.part("p" + std::to_string(size), kestalText(data, "d"))},
                                     h.out("d" + std::to_string(size)));
        EXPECT_TRUE(result.output == data);
        EXPECT_TRUE(result.row.percents.empty()) << size;
    }
}

TEST(DecodeJob, StopRequestWhileTheSecondPartIsDecoded)
{
    DecodeHarness h;
    auto* host = new LoggingHost(h.outDir);
    h.host.reset(host);
    h.profile->SetDecodeDeleteSource(1);
    const std::string data = randomBytes(45 * 60 - 10, 10);
    const auto parts = splitParts(h, data, 20);
    ASSERT_EQ(parts.size(), 3u);
    host->onSource = [&](const std::string& path) {
        if (path == parts[1])
            requestDecodeStop();
    };
    const auto result = h.Decode(parts);
    ASSERT_TRUE(result.finished);
    // The job says it stopped, and leaves nothing that could pass for the
    // output: neither a short file under its name nor its unfinished file.
    EXPECT_EQ(result.outcome, UUDecode::Outcome::stopped);
    EXPECT_FALSE(result.outputExists);
    EXPECT_TRUE(std::filesystem::is_empty(h.outDir));
    EXPECT_EQ(result.messages, std::vector<std::string>{filledText(5043, {h.out("out.bin")})});
    for (const auto& part : parts)
        EXPECT_TRUE(std::filesystem::exists(part)) << "no source is deleted after a stop";
    EXPECT_TRUE(result.created.empty());
}

TEST(DecodeJob, AStopRequestPassesLaterJobsBy)
{
    // A request made before the job existed (a cancel in another batch, a
    // job still waiting on its box keeping the stop word set) must not cut
    // the job short.
    DecodeHarness h;
    const std::string data = randomBytes(45 * 200, 21);
    requestDecodeStop();
    const auto result = h.Decode({h.part("x.uue", kestalText(data, "x"))});
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.outcome, UUDecode::Outcome::complete);
    EXPECT_TRUE(result.output == data);
}

TEST(DecodeJob, StopRequestEndsALongSearch)
{
    // Thousands of lines before the run are searched window by window; a
    // stop must end the job there rather than after the whole part.
    DecodeHarness h;
    auto* host = new LoggingHost(h.outDir);
    h.host.reset(host);
    h.profile->SetDecodeDeleteSource(1);
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += "an ordinary line of text\r\n";
    const std::string part = h.part("long.uue", text + kestalText(randomBytes(45 * 20, 12), "d"));
    host->onSource = [](const std::string&) { requestDecodeStop(); };
    const auto result = h.Decode({part});
    ASSERT_TRUE(result.finished);
    EXPECT_TRUE(result.output.empty());
    EXPECT_TRUE(std::filesystem::exists(part));
}

TEST(DecodeJob, UnexpectedFailureEndsTheJobInsteadOfTheProgram)
{
    // Without its language texts the job cannot word its message about the
    // missing part; it must still end, close its output and report its end.
    DecodeHarness h;
    const std::string data = randomBytes(45 * 20, 13);
    const std::string part = h.part("x.uue", kestalText(data, "d"));
    DecodeHarness::Result result;
    {
        LanguageLibraryGuard noTexts(nullptr);
        result = h.Decode({h.dir.str() + "/gone.uue", part});
    }
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.messages.size(), 1u);
    // The failed job's unfinished output is removed, not passed off as done.
    EXPECT_TRUE(result.created.empty());
    EXPECT_TRUE(std::filesystem::is_empty(h.outDir));
    EXPECT_TRUE(std::filesystem::exists(part));
    EXPECT_FALSE(OutputRegistry::isClaimed(h.out("out.bin")));
}

// The first run ends at its "end": the run after it is another file's and
// is not appended, but said to be there.
TEST(DecodeJob, BadCharacterThenGoodRunKeepsTheSources)
{
    DecodeHarness h;
    h.profile->SetDecodeDeleteSource(1);
    const std::string firstData = randomBytes(45 * 8, 11);
    std::vector<std::string> first = uuDataLines(firstData);
    first.pop_back();  // no zero line: the run's last batch holds the bad line
    first[5][5] = 'z';  // second group: three bytes of the line come before it
    const std::string second = randomBytes(45 * 9, 12);
    const std::string part = h.part("p", "begin 644 x\r\n" + joinLines(first) + "end\r\n\r\n" +
                                             joinLines(uuDataLines(second)) + "end\r\n");
    const auto result = h.Decode({part});
    EXPECT_EQ(result.messages, (std::vector<std::string>{loadText(5002), filledText(5033, {part, h.out("out.bin")})}));
    ASSERT_EQ(result.boxes.size(), 2u);
    EXPECT_EQ(result.boxes[0].icon, platform::MessageIcon::error);
    EXPECT_EQ(result.boxes[0].buttons, platform::MessageButtons::ok);
    EXPECT_FALSE(result.boxes[0].moveable);
    EXPECT_EQ(result.boxes[0].helpId, 0u);
    EXPECT_TRUE(result.output == firstData.substr(0, 5 * 45 + 3) + firstData.substr(6 * 45))
        << "the lines after the bad one are decoded up to the run's end, and nothing after it";
    EXPECT_TRUE(std::filesystem::exists(part));
}

TEST(DecodeJob, DeletesSourcesAndReportsEachPartThatStays)
{
    DecodeHarness h;
    auto* host = new LoggingHost(h.outDir);
    h.host.reset(host);
    h.profile->SetDecodeDeleteSource(1);
    const std::string data = randomBytes(45 * 60, 13);
    const auto parts = splitParts(h, data, 20);
    // The second part vanishes once it has been decoded, so deleting it fails.
    host->onSource = [&](const std::string& path) {
        if (path == parts[2])
            std::filesystem::remove(parts[1]);
    };
    const auto result = h.Decode(parts);
    EXPECT_TRUE(result.output == data);
    EXPECT_EQ(result.messages, std::vector<std::string>{filledText(5010, {"x.002"})});
    ASSERT_EQ(result.boxes.size(), 1u);
    EXPECT_EQ(result.boxes[0].title, "Kestal");
    EXPECT_FALSE(result.boxes[0].moveable);
    EXPECT_FALSE(std::filesystem::exists(parts[0]));
    EXPECT_FALSE(std::filesystem::exists(parts[2]));
}

TEST(DecodeJob, OutputThatCannotBeCreatedIsReported)
{
    DecodeHarness h;
    h.profile->SetDecodeDeleteSource(1);
    const std::string part = h.part("p", kestalText(randomBytes(1000, 1), "x"));
    const std::string output = h.out("no/such/dir/x");
    const auto result = h.Decode({part}, output);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.messages, std::vector<std::string>{filledText(5011, {output, std::strerror(ENOENT)})});
    EXPECT_TRUE(result.created.empty()) << "nothing is on disk to be listed";
    EXPECT_TRUE(std::filesystem::exists(part));
    EXPECT_EQ(h.host->areaRows(), 0);
}

TEST(DecodeJob, FullDiskIsReportedAndTheSourcesStay)
{
    DecodeHarness h;
    h.profile->SetDecodeDeleteSource(1);
    const std::string part = h.part("p", kestalText(randomBytes(2 << 20, 5), "x"));
    DecodeHarness::Result result;
    {
        testing_support::FileSizeLimit limit(512 * 1024);
        result = h.Decode({part});
    }
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.messages, std::vector<std::string>{filledText(5013, {h.out("out.bin"), std::strerror(EFBIG)})});
    EXPECT_TRUE(std::filesystem::exists(part));
    EXPECT_LE(result.output.size(), 512u * 1024u);
}

TEST(DecodeJob, PartsThatVanishOrCannotBeReadAreReported)
{
    DecodeHarness h;
    h.profile->SetDecodeDeleteSource(1);
    const std::string data = randomBytes(45 * 40, 6);
    const auto parts = splitParts(h, data, 20);
    const std::string vanished = h.dir.str() + "/x.001a";
    const std::string directory = h.dir.str() + "/x.002a";
    std::filesystem::create_directory(directory);
    const auto result = h.Decode({parts[0], vanished, parts[1], directory});
    EXPECT_EQ(result.messages, (std::vector<std::string>{filledText(5012, {vanished, std::strerror(ENOENT)}),
                                                         filledText(5016, {directory, std::strerror(EISDIR)})}));
    // Each box says whose it is: the output and the part it is about.
    ASSERT_EQ(result.boxes.size(), 2u);
    EXPECT_EQ(result.boxes[0].title, "out.bin from x.001a");
    EXPECT_EQ(result.boxes[1].title, "out.bin from x.002a");
    EXPECT_TRUE(result.output == data) << "the parts that are there are decoded";
    EXPECT_TRUE(std::filesystem::exists(parts[0]) && std::filesystem::exists(parts[1]));
}

// An output that misses data is reported as incomplete, announced all the
// same, and costs no source even with "uudecode delete source" on.
TEST(DecodeJob, IncompleteOutputIsReportedAndKeepsEverySource)
{
    const std::string data = randomBytes(45 * 60, 8);
    const std::string text = kestalText(data, "x.bin");
    const std::size_t third = text.size() / 3;
    struct Case {
        const char* label;
        std::vector<std::string> texts;  // the parts dropped
        UUDecode::Outcome outcome;
    };
    // Cut at line ends, as an encoder splits its parts.
    const std::size_t cut1 = text.find("\r\n", third) + 2;
    const std::size_t cut2 = text.find("\r\n", 2 * third) + 2;
    const Case cases[] = {
        {"all parts", {text.substr(0, cut1), text.substr(cut1, cut2 - cut1), text.substr(cut2)},
         UUDecode::Outcome::complete},
        {"middle part missing", {text.substr(0, cut1), text.substr(cut2)}, UUDecode::Outcome::incomplete},
        {"last part missing", {text.substr(0, cut1), text.substr(cut1, cut2 - cut1)}, UUDecode::Outcome::incomplete},
        {"end line without its size line", {text.substr(0, text.rfind("original"))}, UUDecode::Outcome::complete},
    };
    for (const Case& c : cases) {
        DecodeHarness h;
        h.profile->SetDecodeDeleteSource(1);
        std::vector<std::string> parts;
        for (std::size_t i = 0; i < c.texts.size(); ++i)
            parts.push_back(h.part("x.00" + std::to_string(i + 1), c.texts[i]));
        const auto result = h.Decode(parts);
        ASSERT_TRUE(result.finished) << c.label;
        EXPECT_EQ(result.outcome, c.outcome) << c.label;
        EXPECT_EQ(result.created, std::vector<std::string>{h.out("out.bin")}) << c.label;
        const bool complete = c.outcome == UUDecode::Outcome::complete;
        EXPECT_EQ(result.messages,
                  complete ? std::vector<std::string>{} : std::vector<std::string>{filledText(5030, {h.out("out.bin")})})
            << c.label;
        for (const std::string& part : parts)
            EXPECT_EQ(std::filesystem::exists(part), !complete) << c.label << ": " << part;
        if (complete) {
            EXPECT_TRUE(result.output == data) << c.label;
        }
    }
}

TEST(DecodeJob, PartThatShrinksWhileDecodedIsReported)
{
    DecodeHarness h;
    h.profile->SetDecodeDeleteSource(1);
    auto* host = new LoggingHost(h.outDir);
    h.host.reset(host);
    // The first part is larger than the read buffer, so the job reads on
    // after the cut.
    const std::string data = randomBytes(45 * 40000, 15);
    const auto parts = splitParts(h, data, 20001);
    ASSERT_EQ(parts.size(), 2u);
    // Once the second part is being decoded, the first is cut short: the
    // job learns of it only from the sizes it reads.
    host->onSource = [&](const std::string& path) {
        if (path == parts[0]) {
            ASSERT_EQ(::truncate(parts[0].c_str(), 1000), 0);
        }
    };
    const auto result = h.Decode(parts);
    ASSERT_TRUE(result.finished);
    EXPECT_NE(result.outcome, UUDecode::Outcome::complete);
    EXPECT_TRUE(std::filesystem::exists(parts[0]) && std::filesystem::exists(parts[1]));
    ASSERT_FALSE(result.messages.empty());
    EXPECT_EQ(result.messages.front(), filledText(5031, {parts[0]}));
}

TEST(DecodeJob, FifoPartWithoutWriterDoesNotHoldTheJob)
{
    DecodeHarness h;
    const std::string data = randomBytes(45 * 20, 14);
    const std::string part = h.part("x.1", kestalText(data, "d"));
    const std::string fifo = h.dir.str() + "/x.2";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto result = h.Decode({part, fifo});
    ASSERT_TRUE(result.finished);
    EXPECT_TRUE(result.output == data);
}

TEST(DecodeJob, UnreadablePartIsReported)
{
    DecodeHarness h;
    const std::string part = h.part("p", kestalText(randomBytes(900, 7), "x"));
    ::chmod(part.c_str(), 0);
    ::chmod(h.outDir.c_str(), 0777);
    ::chmod(h.dir.str().c_str(), 0755);
    const int status = testing_support::asOrdinaryUser([&] {
        const auto result = h.Decode({part});
        return result.messages == std::vector<std::string>{filledText(5012, {part, std::strerror(EACCES)})} ? 0 : 1;
    });
    if (status == 99)
        GTEST_SKIP() << "cannot drop to an ordinary user here";
    EXPECT_EQ(status, 0);
}

// ---------------------------------------------------------------------------
// What the common encoders write.

std::string toCrLf(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

struct PeerCase {
    const char* peer;  // "sharutils", "python", "python-backtick"
    std::size_t size;
    bool crlf;
};

class DecodeInteropTest : public ::testing::TestWithParam<PeerCase> {};

TEST_P(DecodeInteropTest, DecodesWhatPeersWrite)
{
    const PeerCase& c = GetParam();
    const bool sharutils = std::string(c.peer) == "sharutils";
    const Peer peer = sharutils ? Peer::uuencode : Peer::python;
    if (!havePeer(peer))
        GTEST_SKIP() << c.peer << " is not installed";
    DecodeHarness h;
    const std::string data = randomBytes(c.size, static_cast<std::uint32_t>(c.size + 17));
    const std::string input = h.part("data.bin", data);
    const std::string encoded = h.dir.str() + "/data.uue";
    const int status = sharutils
        ? runPeer(peer, {input, "data.bin"}, encoded)
        : testing_support::runPythonUuencode(input, "data.bin", std::string(c.peer) == "python-backtick", encoded);
    ASSERT_EQ(status, 0);
    if (c.crlf)
        h.part("data.uue", toCrLf(readFile(encoded)));
    const auto result = h.Decode({encoded});
    EXPECT_TRUE(result.messages.empty());
    EXPECT_EQ(result.output.size(), data.size());
    EXPECT_TRUE(result.output == data) << c.peer << " " << c.size << (c.crlf ? " CR LF" : " LF");
}

std::vector<PeerCase> peerCases()
{
    std::vector<PeerCase> cases;
    for (const char* peer : {"sharutils", "python", "python-backtick"})
        for (std::size_t size : {0, 1, 2, 44, 45, 46, 89, 90, 91, 3 * 1024 * 1024 + 7})
            for (bool crlf : {false, true})
                cases.push_back({peer, size, crlf});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Peers, DecodeInteropTest, ::testing::ValuesIn(peerCases()),
                         [](const auto& info) {
                             const PeerCase& c = info.param;
                             return testing_support::caseName(c.peer) + "_" + std::to_string(c.size)
                                    + (c.crlf ? "_bytes_CRLF" : "_bytes_LF");
                         });

} // namespace

namespace {

constexpr char exitDirVariable[] = "KESTAL_DECODE_EXIT_DIR";

// Run in a process of its own by the test below: the program ends through
// exit() (as Qt ends it when the display goes away) while a decode runs.
TEST(DecodeExit, ChildEndsWhileADecodeRuns)
{
    const char* dir = std::getenv(exitDirVariable);
    if (dir == nullptr)
        GTEST_SKIP() << "runs only as the child of ExitStopsTheJobsAndLeavesNoOutput";
    DecodeHarness h;
    const std::string out = std::string(dir) + "/out/";
    auto parts = std::make_shared<UUDecodeGroup::PartSet>(UUDecodeGroup::PartSet{std::string(dir) + "/big.uue"});
    h.host->jobs.aUUDecodeSet.insert(new UUDecode(UUDecodeGroup(out + "big.bin", parts), h.host.get(), nullptr));
    while (std::filesystem::is_empty(out))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::exit(0);
}

TEST(DecodeExit, ExitStopsTheJobsAndLeavesNoOutput)
{
    if (std::getenv(exitDirVariable) != nullptr)
        GTEST_SKIP();
    testing_support::TempDir dir;
    std::filesystem::create_directories(dir.path() / "out");
    {
        std::ofstream part(dir.str() + "/big.uue", std::ios::binary);
        part << "begin 644 big.bin\n";
        const std::string line = "M" + std::string(60, 'A') + "\n";
        std::string block;
        for (int i = 0; i < 10000; ++i)
            block += line;
        for (int i = 0; i < 60; ++i)
            part << block;
        part << "`\nend\n";
    }
    const auto child = testing_support::runChildTest("DecodeExit.ChildEndsWhileADecodeRuns",
                                                     {std::string(exitDirVariable) + "=" + dir.str()},
                                                     std::chrono::seconds(10));
    ASSERT_TRUE(child.ended) << "the process still ran 10 s after exit()";
    const int status = child.status;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The job was stopped and took its ending steps: its unfinished output
    // is gone, and no short big.bin stands in for the file.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "out"));
}

} // namespace
