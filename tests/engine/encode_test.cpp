#include "engine/encode.h"

#include "core/commands.h"
#include "core/language.h"
#include "engine/naming.h"
#include "engine/outputregistry.h"
#include "platform/iexception.h"
#include "support/encodeharness.h"
#include "support/ordinaryuser.h"
#include "support/runfiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <new>
#include <thread>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

// Every allocation of this test program is counted, so that a test can tell
// work that grows with the number of parts from work that does not, on a
// machine of any speed. The array and aligned forms keep their own pairs.
namespace {
std::atomic<std::uint64_t> allocations{0};
}

void* operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* block = std::malloc(size != 0 ? size : 1))
        return block;
    throw std::bad_alloc();
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size != 0 ? size : 1);
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }

using testing_support::dataLines;
using testing_support::EncodeHarness;
using testing_support::linesOf;
using testing_support::LanguageLibraryGuard;
using testing_support::randomBytes;
using testing_support::readFile;

namespace {

const std::string tables = "table\r\n !\"#$%&'()*+,-./0123456789:;<=>?\r\n"
                           "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_\r\n";

std::string header(const std::string& name, const std::string& mode = "644")
{
    return "Created with Kestal\r\n\r\n" + tables + "begin " + mode + " " + name + "\r\n";
}

std::string trailer(std::uint64_t size)
{
    return "end\r\noriginal file size " + std::to_string(size) + " bytes\r\n";
}

struct FormatCase {
    const char* label;
    std::string input;
    std::string data;  // the data lines, line ends included
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.label; }

class EncodeFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(EncodeFormatTest, WritesHeaderDataAndTrailerByteForByte)
{
    EncodeHarness h;
    const auto& c = GetParam();
    const auto result = h.Encode(h.input("f.txt", c.input));
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(readFile(h.out("f.000")), header("f.txt") + c.data + trailer(c.input.size()));
    EXPECT_EQ(h.host.createdFiles(), std::vector<std::string>{h.out("f.000")});
    EXPECT_EQ(h.boxes.count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Lines, EncodeFormatTest, ::testing::Values(
    FormatCase{"empty", "", " \r\n"},
    FormatCase{"cat", "Cat", "#0V%T\r\n \r\n"},
    FormatCase{"zeros", std::string(3, '\0'), "#    \r\n \r\n"},
    FormatCase{"one", "\xFF", "!_P  \r\n \r\n"},
    FormatCase{"full", std::string(45, '\0'), "M" + std::string(60, ' ') + "\r\n \r\n"},
    FormatCase{"fullPlusOne", std::string(46, '\xFF'), "M" + std::string(60, '_') + "\r\n!_P  \r\n \r\n"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(EncodeJob, ModeComesFromTheInputWithReadBitsAdded)
{
    for (const auto& [bits, mode] : std::vector<std::pair<mode_t, std::string>>{
             {0644, "644"}, {0444, "444"}, {0600, "644"}, {0755, "755"}, {0200, "244"}}) {
        EncodeHarness h;
        const std::string input = h.input("m.c", "x");
        ASSERT_EQ(::chmod(input.c_str(), bits), 0);
        if (::geteuid() != 0 && (bits & 0400) == 0)
            continue;  // the owner cannot read it; covered by the unreadable case
        ASSERT_TRUE(h.Encode(input).finished);
        EXPECT_EQ(linesOf(readFile(h.out("m.000"))).at(5), "begin " + mode + " m.c") << std::oct << bits;
    }
}

TEST(EncodeJob, SplitsPartsByTheCountOverAllParts)
{
    // a.txt: the header counts 106, so with 32 KB parts the first part ends
    // after 519 full lines and the second after 520 more.
    EncodeHarness h;
    const std::string input = randomBytes(1100 * 45 + 7, 1);
    const auto result = h.Encode(h.input("a.txt", input));
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.parts, 3u);
    EXPECT_EQ(h.host.createdFiles(), (std::vector<std::string>{h.out("a.000"), h.out("a.001"), h.out("a.002")}));

    const std::string part1 = readFile(h.out("a.000"));
    const std::string part2 = readFile(h.out("a.001"));
    const std::string part3 = readFile(h.out("a.002"));
    EXPECT_EQ(dataLines(part1), 519u);
    EXPECT_EQ(dataLines(part2), 520u);
    EXPECT_EQ(dataLines(part3), 1100u - 1039u);
    EXPECT_EQ(part1.rfind(header("a.txt"), 0), 0u);
    EXPECT_EQ(part2.find("begin"), std::string::npos);
    EXPECT_EQ(part2.find("end"), std::string::npos);
    EXPECT_EQ(part3.substr(part3.size() - trailer(input.size()).size()), trailer(input.size()));
    EXPECT_EQ(part1.size(), 106u + 9u + 519u * 63u);
    EXPECT_EQ(h.host.growCount(), 1u);
    EXPECT_EQ(h.host.shrinkCount(), 1u);

    const auto row = h.host.rows().at(0)->get();
    ASSERT_EQ(row.outputTexts.size(), 3u);
    EXPECT_EQ(row.outputFits, (std::vector<PathFit>{PathFit::fitted, PathFit::full, PathFit::full}));
}

TEST(EncodeJob, InputEndingOnAFullPartGetsAPartWithOnlyTheEnd)
{
    EncodeHarness h;
    const std::string input(519 * 45, 'q');
    ASSERT_TRUE(h.Encode(h.input("a.txt", input)).finished);
    EXPECT_EQ(dataLines(readFile(h.out("a.000"))), 519u);
    EXPECT_EQ(readFile(h.out("a.001")), " \r\n" + trailer(input.size()));
}

TEST(EncodeJob, PartSettings)
{
    struct Case {
        int multiPart;
        std::uint32_t maxKb;
        std::size_t inputSize;
        std::vector<std::string> parts;
    };
    for (const auto& c : std::vector<Case>{
             {0, 32, 200 * 1024, {"b.000"}},
             // A limit of 0 fills a part with every line, yet the job ends
             // with the input.
             {1, 0, 46, {"b.000", "b.001"}},
             {1, 0, 90, {"b.000", "b.001", "b.002"}},
             {1, 1000, 200 * 1024, {"b.000"}}}) {
        EncodeHarness h;
        h.profile->SetMultiPartOutput(c.multiPart);
        h.profile->SetMaxPartSize(c.maxKb);
        const std::string input = randomBytes(c.inputSize, 2);
        ASSERT_TRUE(h.Encode(h.input("b.bin", input)).finished);
        std::vector<std::string> expected;
        for (const auto& p : c.parts)
            expected.push_back(h.out(p));
        EXPECT_EQ(h.host.createdFiles(), expected) << c.maxKb << " " << c.inputSize;
        const std::string last = readFile(expected.back());
        EXPECT_EQ(last.substr(last.size() - trailer(c.inputSize).size()), trailer(c.inputSize));
    }
}

TEST(EncodeJob, PartSizeTestIsSixtyFourBit)
{
    struct Case {
        std::uint64_t outputBytes;
        std::uint32_t partCounter;
        std::uint32_t maxKb;
        bool full;
    };
    for (const auto& c : std::vector<Case>{
             {32767, 1, 32, false},
             {32768, 1, 32, true},
             {65535, 2, 32, false},
             // Past 4 GiB a 32-bit count would wrap and never fill the part.
             {5ull << 30, 1, 4u << 20, true},
             {(4ull << 30) + 5, 1, 4u << 20, true},
             {(4ull << 30) - 1, 1, 4u << 20, false},
             // A limit beyond 2^31 KB (a negative setting) is compared unsigned.
             {1ull << 40, 1, 4294967291u, false},
             {0, 7, 0, true}}) {
        EXPECT_EQ(UUEncode::partIsFull(c.outputBytes, c.partCounter, c.maxKb), c.full)
            << c.outputBytes << " " << c.partCounter << " " << c.maxKb;
    }
}

TEST(EncodeJob, PercentFollowsTheSinglePrecisionFactor)
{
    struct Case {
        std::size_t size;
        std::vector<unsigned> shown;
    };
    for (const auto& c : std::vector<Case>{{3, {99}}, {4, {100}}, {0, {100}}, {90, {50, 100}}}) {
        EncodeHarness h;
        ASSERT_TRUE(h.Encode(h.input("p", std::string(c.size, 'x'))).finished);
        EXPECT_EQ(h.host.rows().at(0)->get().percents, c.shown) << c.size;
    }
}

TEST(EncodeJob, PercentTouchesTheRowAtMostOncePerValue)
{
    EncodeHarness h;
    h.profile->SetMultiPartOutput(0);
    ASSERT_TRUE(h.Encode(h.input("big", randomBytes(3 * 1024 * 1024 + 17, 3))).finished);
    const auto row = h.host.rows().at(0)->get();
    EXPECT_LE(row.percents.size(), 100u);
    EXPECT_TRUE(std::is_sorted(row.percents.begin(), row.percents.end()));
    EXPECT_EQ(std::adjacent_find(row.percents.begin(), row.percents.end()), row.percents.end());
    ASSERT_FALSE(row.percents.empty());
    // The single-precision factor may leave the last value just short of 100.
    EXPECT_GE(row.percents.back(), 99u);
    EXPECT_TRUE(row.canvasShown);
    EXPECT_TRUE(row.textsShown);
    EXPECT_EQ(row.armTicks.front(), 0u);
}

TEST(EncodeJob, MissingInputIsReportedAndNothingWritten)
{
    EncodeHarness h;
    ASSERT_TRUE(h.Encode(h.inDir + "gone.txt").finished);
    ASSERT_EQ(h.boxes.count(), 1u);
    EXPECT_EQ(h.boxes.shown()[0].text, "The file gone.txt cannot be opened: No such file or directory.");
    EXPECT_EQ(h.boxes.shown()[0].icon, platform::MessageIcon::error);
    EXPECT_EQ(h.boxes.shown()[0].helpId, 0u);
    EXPECT_TRUE(h.host.createdFiles().empty());
    EXPECT_EQ(h.host.growCount(), 0u);
    EXPECT_EQ(h.host.shrinkCount(), 0u);
    EXPECT_TRUE(std::filesystem::is_empty(h.outDir));
}

TEST(EncodeJob, DropDirectoryWithoutSeparatorStillHoldsTheOutput)
{
    EncodeHarness h;
    h.host.setDropDirectory(h.outDir.substr(0, h.outDir.size() - 1));
    ASSERT_TRUE(h.Encode(h.input("report.txt", "abc")).finished);
    EXPECT_EQ(h.host.createdFiles(), std::vector<std::string>{h.out("report.000")});
    EXPECT_TRUE(std::filesystem::exists(h.out("report.000")));
}

TEST(EncodeJob, AnInputThatCannotBeOpenedIsReportedWithTheReason)
{
    // A FIFO nobody writes to would hold the worker in open(2), a device
    // like /dev/zero would fill the disk with parts, and a directory has no
    // bytes to read: each is refused, and the message says why.
    EncodeHarness h;
    const std::string fifo = h.inDir + "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = h.inDir + "folder";
    std::filesystem::create_directory(folder);
    const std::string socketPath = h.inDir + "socket";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const std::string notRegular = loadText(5028);
    const std::pair<std::string, std::string> cases[] = {
        {h.inDir + "gone.txt", "No such file or directory"},
        {fifo, notRegular},
        {socketPath, notRegular},
        {"/dev/zero", notRegular},
        {folder, "Is a directory"},
    };
    for (const auto& [path, reason] : cases) {
        const std::size_t before = h.boxes.count();
        ASSERT_TRUE(h.Encode(path).finished) << path;
        ASSERT_EQ(h.boxes.count(), before + 1) << path;
        const auto box = h.boxes.shown().back();
        EXPECT_EQ(box.text, fillText(loadText(32933), {path.substr(path.rfind('/') + 1), reason}));
        EXPECT_EQ(box.icon, platform::MessageIcon::error);
    }
    ::close(listener);
    EXPECT_TRUE(h.host.createdFiles().empty());
    EXPECT_EQ(h.host.growCount(), 0u);
    EXPECT_TRUE(std::filesystem::is_empty(h.outDir));

    // With every descriptor of the process taken, in a child of its own.
    const std::string input = h.input("r.txt", "data");
    const std::size_t shownBefore = h.boxes.count();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::vector<int> held;
        for (int fd; (fd = ::dup(0)) >= 0;)
            held.push_back(fd);
        h.Encode(input);
        const auto shown = h.boxes.shown();
        ::_exit(shown.size() == shownBefore + 1
                        && shown.back().text == fillText(loadText(32933), std::vector<std::string>{"r.txt", "Too many open files"})
                    ? 0
                    : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "too many open files";
}

TEST(EncodeJob, UnexpectedFailureEndsTheJobInsteadOfTheProgram)
{
    // Without its language texts the job cannot even say that the input is
    // missing; it must still end and report its end.
    EncodeHarness h;
    EncodeHarness::Result result;
    {
        LanguageLibraryGuard noTexts(nullptr);
        result = h.Encode(h.inDir + "gone.txt");
    }
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(h.boxes.count(), 1u);
    EXPECT_EQ(h.host.growCount(), h.host.shrinkCount());
}

// Lets an ordinary user reach the harness's directories and write its
// outputs, so that only the mode a test sets stands in the way.
void openToOrdinaryUser(const EncodeHarness& h)
{
    ::chmod(h.dir.str().c_str(), 0755);
    ::chmod(h.inDir.c_str(), 0755);
    ::chmod(h.outDir.c_str(), 0777);
}

// Root passes every permission bit, so these run as an ordinary user; each
// answers 0, or the number of the first check that failed.
TEST(EncodeJob, UnreadableInputIsReported)
{
    EncodeHarness h;
    const std::string input = h.input("secret.txt", "x");
    openToOrdinaryUser(h);
    ::chmod(input.c_str(), 0);
    const int status = testing_support::asOrdinaryUser([&] {
        if (!h.Encode(input).finished)
            return 1;
        if (h.boxes.count() != 1)
            return 2;
        if (h.boxes.shown()[0].text != "The file secret.txt cannot be opened: Permission denied.")
            return 3;
        return std::filesystem::is_empty(h.outDir) ? 0 : 4;
    });
    if (status == 99)
        GTEST_SKIP() << "cannot drop to an ordinary user here";
    EXPECT_EQ(status, 0);
}

TEST(EncodeJob, OutputThatCannotBeOpenedIsReported)
{
    EncodeHarness h;
    const std::string input = h.input("r.txt", "data");
    openToOrdinaryUser(h);
    ::chmod(h.outDir.c_str(), 0555);
    const int status = testing_support::asOrdinaryUser([&] {
        if (!h.Encode(input).finished)
            return 1;
        if (h.boxes.count() != 1)
            return 2;
        if (h.boxes.shown()[0].text.find(h.out("r.000") + " cannot be opened for writing") == std::string::npos)
            return 3;
        if (!h.host.createdFiles().empty())
            return 4;
        return h.host.growCount() == h.host.shrinkCount() ? 0 : 5;
    });
    if (status == 99)
        GTEST_SKIP() << "cannot drop to an ordinary user here";
    EXPECT_EQ(status, 0);
}

TEST(EncodeJob, OutputIntoAMissingDirectoryIsReported)
{
    EncodeHarness h;
    h.host.setDropDirectory(h.dir.str() + "/nowhere/");
    ASSERT_TRUE(h.Encode(h.input("r.txt", "data")).finished);
    ASSERT_EQ(h.boxes.count(), 1u);
    EXPECT_EQ(h.boxes.shown()[0].text, "The output file " + h.dir.str()
                                           + "/nowhere/r.000 cannot be opened for writing: No such file or directory.");
    EXPECT_TRUE(h.host.createdFiles().empty());
}

// Parts that were written whole stay, byte for byte as without the
// failure; the part a full disk cuts short is removed, not announced, and
// the message says so.
TEST(EncodeJob, AFullDiskRemovesTheCutPartAndKeepsTheWholeOnes)
{
    const std::string data = randomBytes(100 * 1024, 4);
    const auto run = [&data](EncodeHarness& h, const std::function<void()>& beforeThirdPart) {
        h.profile->SetOutputFileName(0);
        h.profile->SetMultiPartOutput(1);
        h.profile->SetMaxPartSize(16);
        for (const char* name : {"big.000", "big.001"})
            h.host.queueOutputNameAnswer({1, h.out(name), false, {}});
        h.host.queueOutputNameAnswer({1, h.out("big.002"), false, beforeThirdPart});
        return h.Encode(h.input("big.bin", data));
    };
    EncodeHarness whole;
    ASSERT_TRUE(run(whole, {}).finished);
    ASSERT_EQ(whole.host.createdFiles().size(), 3u);

    // The file-size limit stands in for a full disk. Lowered as the third
    // part is named, it lets the first two be written whole. It applies to
    // the child only, which ignores SIGXFSZ so the write fails with EFBIG.
    EncodeHarness h;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        run(h, [] {
            rlimit limit {};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = 8 * 1024;
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
        const auto shown = h.boxes.shown();
        const bool reported = shown.size() == 1
            && shown[0].text == fillText(loadText(5022), {h.out("big.002"), std::strerror(EFBIG)});
        const bool announced = h.host.createdFiles() == std::vector<std::string>{h.out("big.000"), h.out("big.001")};
        ::_exit(reported && announced ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the message and the parts announced";
    EXPECT_FALSE(std::filesystem::exists(h.out("big.002")));
    for (const char* name : {"big.000", "big.001"})
        EXPECT_TRUE(readFile(h.out(name)) == readFile(whole.out(name))) << name;
}

// Starts a job on big.bin, 2 GiB (sparse), in parts of 32 KB.
UUEncode* startLargeSplitEncode(EncodeHarness& h)
{
    h.profile->SetMultiPartOutput(1);
    h.profile->SetMaxPartSize(32);
    const std::string input = h.input("big.bin", "");
    std::filesystem::resize_file(input, std::uint64_t{2} << 30);
    return new UUEncode(input, &h.host, nullptr);
}

void waitForFile(const std::string& path)
{
    while (!std::filesystem::exists(path))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A stop request (the program's exit) removes the part being written; the
// parts written whole before it stay, each announced.
TEST(EncodeJob, AStopRemovesThePartBeingWrittenAndKeepsTheWholeOnes)
{
    EncodeHarness h;
    auto* job = startLargeSplitEncode(h);
    waitForFile(h.out("big.002"));
    job->requestStop();
    ASSERT_EQ(h.waitFinished(), job);
    delete job;

    const auto created = h.host.createdFiles();
    ASSERT_GE(created.size(), 2u);
    const std::string input = h.inDir + "big.bin";
    const std::string cut = h.out("big." + partNumberText(static_cast<std::uint32_t>(created.size())));
    ASSERT_EQ(h.boxes.count(), 1u);
    EXPECT_EQ(h.boxes.shown()[0].text, fillText(loadText(5027), {input, cut}));
    EXPECT_FALSE(std::filesystem::exists(cut));
    std::vector<std::string> onDisk;
    for (const auto& entry : std::filesystem::directory_iterator(h.outDir))
        onDisk.push_back(entry.path().string());
    std::sort(onDisk.begin(), onDisk.end());
    EXPECT_EQ(onDisk, created) << "every part on disk is announced, and only those";
    // Whole parts of zeros: whole lines, each the same full line, as many as
    // in any other part give or take the one the part-size count moves.
    const std::string zeroLine = linesOf(readFile(created[1])).at(0);
    const std::size_t lines = linesOf(readFile(created[1])).size();
    for (std::size_t i = 1; i < created.size(); ++i) {
        const std::string part = readFile(created[i]);
        const auto partLines = linesOf(part);
        EXPECT_EQ(part.substr(part.size() - 2), "\r\n") << created[i];
        EXPECT_EQ(std::count(partLines.begin(), partLines.end(), zeroLine), partLines.size()) << created[i];
        EXPECT_LE(std::max(partLines.size(), lines) - std::min(partLines.size(), lines), 1u) << created[i];
    }
}

TEST(EncodeJob, ReadErrorIsReportedAndThePartIsRemoved)
{
    // The process's own memory file is a regular file whose read at offset 0
    // fails (EIO: nothing is mapped there).
    EncodeHarness h;
    const std::string input = "/proc/self/mem";
    ASSERT_TRUE(h.Encode(input).finished);
    ASSERT_EQ(h.boxes.count(), 1u);
    EXPECT_EQ(h.boxes.shown()[0].text, fillText(loadText(5024), {input, std::strerror(EIO), h.out("mem000")}));
    EXPECT_FALSE(std::filesystem::exists(h.out("mem000")));
    EXPECT_TRUE(h.host.createdFiles().empty());
}

TEST(EncodeJob, FstatFailureIsTheDocumentedAccessError)
{
    EncodeHarness h;
    ASSERT_TRUE(h.Encode(h.input("keep.txt", "k")).finished);
    auto* job = new UUEncode(h.inDir + "report.txt", &h.host, nullptr);
    ASSERT_EQ(h.waitFinished(), job);
    try {
        job->throwFstatException();
        FAIL() << "no exception";
    } catch (const IAccessError& e) {
        EXPECT_EQ(e.text(), "The size and mode of report.txt cannot be read.");
        EXPECT_EQ(e.errorId(), 1u);
        EXPECT_FALSE(e.isRecoverable());
        ASSERT_EQ(e.locations().size(), 1u);
        EXPECT_EQ(e.locations()[0].fileName, "src/encode");
        EXPECT_EQ(e.locations()[0].functionName, "UUEncode::throwFstatException()");
        EXPECT_EQ(e.locations()[0].lineNumber, 68u);
    }
    delete job;
}

struct OverwriteCase {
    const char* label;
    HeadlessJobHost::OverwriteReply answer;
    const char* writtenTo;  // null: nothing written
    int stopFlag;
};

void PrintTo(const OverwriteCase& c, std::ostream* os) { *os << c.label; }

class EncodeOverwriteTest : public ::testing::TestWithParam<OverwriteCase> {};

TEST_P(EncodeOverwriteTest, AnswersDecideTheOutput)
{
    EncodeHarness h;
    const auto& c = GetParam();
    const std::string existing = h.dir.write("out/report.000", "old");
    auto answer = c.answer;
    if (!answer.newFileName.empty())
        answer.newFileName = h.out(answer.newFileName);
    h.host.queueOverwriteAnswer(answer);
    ASSERT_TRUE(h.Encode(h.input("report.txt", "new")).finished);

    ASSERT_EQ(h.host.overwriteQuestions().size(), 1u);
    EXPECT_EQ(h.host.overwriteQuestions()[0].path, existing);
    EXPECT_EQ(h.host.overwriteQuestions()[0].sourcePath, h.inDir + "report.txt");
    EXPECT_EQ(stopFlag.load(), c.stopFlag);
    if (c.writtenTo == nullptr) {
        EXPECT_EQ(readFile(existing), "old");
        EXPECT_TRUE(h.host.createdFiles().empty());
        EXPECT_EQ(h.host.growCount(), 0u);
    } else {
        EXPECT_EQ(h.host.createdFiles(), std::vector<std::string>{h.out(c.writtenTo)});
        EXPECT_EQ(linesOf(readFile(h.out(c.writtenTo))).at(5), "begin 644 report.txt");
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, EncodeOverwriteTest, ::testing::Values(
    OverwriteCase{"overwrite", {1, ""}, "report.000", 0},
    OverwriteCase{"newName", {1, "other.uue"}, "other.uue", 0},
    OverwriteCase{"skip", {3, ""}, nullptr, 0},
    OverwriteCase{"cancelAll", {2, ""}, nullptr, 1}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(EncodeJob, OverwriteSettingAndRepeatedQuestions)
{
    EncodeHarness h;
    h.dir.write("out/report.000", "old");
    h.dir.write("out/taken", "taken");
    // A new name that exists too is asked about again.
    h.host.queueOverwriteAnswer({1, h.out("taken")});
    h.host.queueOverwriteAnswer({1, h.out("free")});
    ASSERT_TRUE(h.Encode(h.input("report.txt", "x")).finished);
    ASSERT_EQ(h.host.overwriteQuestions().size(), 2u);
    EXPECT_EQ(h.host.overwriteQuestions()[1].path, h.out("taken"));
    EXPECT_EQ(readFile(h.out("taken")), "taken");
    EXPECT_EQ(h.host.createdFiles(), std::vector<std::string>{h.out("free")});

    EncodeHarness quiet;
    quiet.profile->SetEncodeOverwriteFiles(1);
    quiet.dir.write("out/report.000", "old");
    ASSERT_TRUE(quiet.Encode(quiet.input("report.txt", "x")).finished);
    EXPECT_TRUE(quiet.host.overwriteQuestions().empty());
    EXPECT_NE(readFile(quiet.out("report.000")), "old");
}

TEST(EncodeJob, RefusedLaterPartKeepsEarlierPartsWithoutEnd)
{
    EncodeHarness h;
    h.dir.write("out/a.002", "existing third part");
    h.host.queueOverwriteAnswer({3, ""});
    ASSERT_TRUE(h.Encode(h.input("a.txt", randomBytes(1100 * 45, 5))).finished);
    EXPECT_EQ(h.host.createdFiles(), (std::vector<std::string>{h.out("a.000"), h.out("a.001")}));
    const std::string second = readFile(h.out("a.001"));
    EXPECT_EQ(dataLines(second), 520u);
    EXPECT_EQ(second.find("end"), std::string::npos);
    EXPECT_EQ(readFile(h.out("a.002")), "existing third part");
    EXPECT_EQ(h.host.growCount(), 1u);
    EXPECT_EQ(h.host.shrinkCount(), 1u);
    const auto percents = h.host.rows().at(0)->get().percents;
    ASSERT_FALSE(percents.empty());
    EXPECT_LT(percents.back(), 100u);
    EXPECT_EQ(stopFlag.load(), 0);
}

TEST(EncodeJob, AskModeUsesTheDialogAndItsNumbering)
{
    EncodeHarness h;
    h.profile->SetOutputFileName(0);
    h.host.queueOutputNameAnswer({1, h.out("f.000"), true, {}});
    ASSERT_TRUE(h.Encode(h.input("a.txt", randomBytes(1100 * 45, 6))).finished);
    EXPECT_EQ(h.host.outputNameQuestions().size(), 1u);
    EXPECT_EQ(h.host.outputNameQuestions()[0].path, h.outDir);
    EXPECT_EQ(h.host.createdFiles(), (std::vector<std::string>{h.out("f.000"), h.out("f.001"), h.out("f.002")}));

    // Cancelling the dialog for the first part writes nothing.
    EncodeHarness cancel;
    cancel.profile->SetOutputFileName(0);
    ASSERT_TRUE(cancel.Encode(cancel.input("a.txt", "x")).finished);
    EXPECT_EQ(cancel.host.outputNameQuestions().size(), 1u);
    EXPECT_TRUE(std::filesystem::is_empty(cancel.outDir));
    EXPECT_EQ(cancel.host.growCount(), 0u);
    EXPECT_EQ(stopFlag.load(), 0);
}

// A host that notes how many allocations the program had made when the
// first part was written.
class FirstPartHost : public HeadlessJobHost {
public:
    using HeadlessJobHost::HeadlessJobHost;
    void postFileCreated(DirectoryContainer* container, const std::string& path) override
    {
        if (atFirstPart == 0)
            atFirstPart = allocations.load();
        HeadlessJobHost::postFileCreated(container, path);
    }
    std::atomic<std::uint64_t> atFirstPart{0};
};

TEST(EncodeJob, ALargeInputNamesItsFirstPartAtOnce)
{
    // 2 GiB (sparse) in parts of 32 KB: tens of thousands of names are
    // claimed ahead, and the first part must not wait for that. The work
    // before the first part is counted, not timed: it takes about as many
    // allocations for 65,536 parts as for four (naming the parts one by
    // one, each compared with every earlier one, took 13.5 s).
    const auto beforeFirstPart = [](std::uint64_t size) {
        EncodeHarness h;
        h.profile->SetMultiPartOutput(1);
        h.profile->SetMaxPartSize(32);
        const std::string input = h.input("in.bin", "");
        std::filesystem::resize_file(input, size);
        FirstPartHost host(h.outDir);
        const std::uint64_t before = allocations.load();
        auto* job = new UUEncode(input, &host, nullptr);
        while (host.atFirstPart == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        job->requestStop();
        HeadlessJobHost::FinishedJob finished;
        EXPECT_TRUE(host.nextFinished(finished, std::chrono::minutes(2)));
        delete job;
        return host.atFirstPart - before;
    };
    const std::uint64_t few = beforeFirstPart(100 * 1024);
    const std::uint64_t many = beforeFirstPart(std::uint64_t{2} << 30);
    RecordProperty("allocations_four_parts", static_cast<int>(few));
    RecordProperty("allocations_65536_parts", static_cast<int>(many));
    EXPECT_LT(many, few + 1000);
}

TEST(EncodeJob, PartNumberPassedOverDoesNotEnlargeTheParts)
{
    // r.000 is taken, so the parts are r.001 and on; each still ends near
    // the part size, as the header of r.txt counts 106 like that of a.txt.
    EncodeHarness h;
    JobFiles other(nullptr, "other");
    OutputClaim busy = other.claimOutput(h.out("r.000"));
    ASSERT_TRUE(busy);
    const auto result = h.Encode(h.input("r.txt", randomBytes(1100 * 45 + 7, 2)));
    busy.release();
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(h.host.createdFiles(), (std::vector<std::string>{h.out("r.001"), h.out("r.002"), h.out("r.003")}));
    EXPECT_EQ(dataLines(readFile(h.out("r.001"))), 519u);
    EXPECT_EQ(dataLines(readFile(h.out("r.002"))), 520u);
}

TEST(EncodeJob, ThePartCountIsKnownBeforeTheFirstPart)
{
    // The count that reserves a run of names must be the count written.
    struct Case {
        std::size_t size;
        int partSize;
        int multiPart;
    };
    for (const Case c : {Case{0, 1, 1}, Case{1, 1, 1}, Case{45 * 15, 1, 1}, Case{45 * 16, 1, 1},
                         Case{45 * 17 - 3, 1, 1}, Case{45 * 1000, 1, 1}, Case{45 * 1000 + 1, 2, 1},
                         Case{100000, 32, 1}, Case{45 * 14, 0, 1}, Case{45 * 14 + 7, 0, 1}, Case{100000, 1, 0}}) {
        EncodeHarness h;
        h.profile->SetMultiPartOutput(c.multiPart);
        h.profile->SetMaxPartSize(c.partSize);
        const std::string name = "n" + std::to_string(c.size) + ".bin";
        const auto result = h.Encode(h.input(name, randomBytes(c.size, 9)));
        ASSERT_TRUE(result.finished);
        const std::size_t beginLength = std::string("begin 644 ").size() + name.size();
        EXPECT_EQ(PartNames::expectedParts(c.size, beginLength, c.multiPart != 0, c.partSize), result.parts)
            << c.size << " bytes, part size " << c.partSize;
    }
}

TEST(EncodeJob, AnInputThatShrinksIsReportedAndGetsNoTrailer)
{
    // Named part by part, the job waits in the question for its second part
    // while the file is cut to a tenth.
    EncodeHarness h;
    h.profile->SetOutputFileName(0);
    h.profile->SetMultiPartOutput(1);
    h.profile->SetMaxPartSize(1);
    const std::uint64_t size = 1024 * 1024;
    const std::string input = h.input("s.bin", randomBytes(size, 3));
    h.host.queueOutputNameAnswer({1, h.out("s.000"), false, {}});
    h.host.queueOutputNameAnswer({1, h.out("s.001"), true, [&] { std::filesystem::resize_file(input, size / 10); }});
    const auto result = h.Encode(input);
    ASSERT_TRUE(result.finished);
    EXPECT_LT(result.inputBytes, size);
    // The part cut short goes; those written whole before it stay.
    const auto created = h.host.createdFiles();
    ASSERT_FALSE(created.empty());
    const std::string cut = applyNumberingRule(created.back(), static_cast<std::uint32_t>(created.size()));
    EXPECT_FALSE(std::filesystem::exists(cut));
    for (const std::string& part : created)
        EXPECT_TRUE(std::filesystem::exists(part)) << part;
    ASSERT_EQ(h.boxes.count(), 1u);
    EXPECT_EQ(h.boxes.shown()[0].text,
              fillText(loadText(5026), {input, std::to_string(result.inputBytes), std::to_string(size), cut}));
}

} // namespace

