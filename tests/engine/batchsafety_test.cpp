// No job writes what another job of the run reads or writes, and an output
// that is not exactly the original never costs the user a source: the
// batch's own checks, then the decode job's and the encode job's.

#include "engine/decode.h"
#include "engine/encode.h"
#include "engine/jobfiles.h"
#include "engine/outputregistry.h"
#include "engine/processfiles.h"

#include "core/commands.h"
#include "core/language.h"
#include "platform/messagebox.h"
#include "support/decodeharness.h"
#include "support/encodeharness.h"
#include "support/runfiles.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <set>

using namespace testing_support;

namespace {

// ---------------------------------------------------------------------------
// The batch.

TEST(BatchSafety, AnArchiveDroppedWithItsOwnPartsIsNeitherRestoredNorSplitOverThem)
{
    DecodeHarness h;
    const std::string zip = randomBytes(45 * 300, 31);
    const std::string zipPath = h.part("data.zip", zip);
    const auto parts = writeParts(h, zip, {"data.000", "data.001", "data.002"}, "data.zip");
    std::vector<std::string> partTexts;
    for (const auto& part : parts)
        partTexts.push_back(readFile(part));
    h.profile->SetDecodeDeleteSource(1);
    h.profile->SetEncodeOverwriteFiles(1);

    const Batch batch = runInPlace(h, {zipPath, parts[0], parts[1], parts[2]});
    ASSERT_TRUE(batch.finished);
    EXPECT_EQ(batch.decodeStarted, 0u);
    EXPECT_EQ(textsShown(h), std::vector<std::string>{fillText(loadText(5015), {zipPath, zipPath})});
    EXPECT_TRUE(readFile(zipPath) == zip);
    for (std::size_t i = 0; i < parts.size(); ++i)
        EXPECT_TRUE(readFile(parts[i]) == partTexts[i]) << "the group keeps its parts: " << parts[i];
    // The encoder's parts go to the next free numbers.
    const auto created = h.host->createdFiles();
    ASSERT_FALSE(created.empty());
    EXPECT_EQ(created.front(), h.dir.str() + "/data.003");
}

TEST(BatchSafety, ABeginLineNamingAnotherGroupsPartIsNotWritten)
{
    DecodeHarness h;
    const std::string dataA = randomBytes(45 * 20, 32);
    const std::string dataB = randomBytes(45 * 20, 33);
    const std::string a = writeParts(h, dataA, {"a.uue"}, "b.uue")[0];
    const std::string b = writeParts(h, dataB, {"b.uue"}, "B.bin")[0];
    const std::string bText = readFile(b);

    const Batch batch = runInPlace(h, {a, b});
    ASSERT_TRUE(batch.finished);
    EXPECT_EQ(batch.decodeStarted, 1u);
    // The job reading b.uue is named while it runs; once it has ended, the
    // message names no job.
    const auto shown = textsShown(h);
    EXPECT_TRUE(shown == std::vector<std::string>{fillText(loadText(5015), {b, b})}
                || shown == std::vector<std::string>{fillText(loadText(5046), b)})
        << (shown.empty() ? std::string() : shown[0]);
    EXPECT_TRUE(readFile(b) == bText);
    EXPECT_TRUE(readFile(h.dir.str() + "/B.bin") == dataB);
}

// Whether a question comes before the output is claimed or not (the
// overwrite question is asked only when existing outputs are not simply
// overwritten), an output another job needs and an output that is a
// directory are refused with the same message, and nothing is written.
TEST(BatchSafety, AnOutputInUseOrADirectoryIsRefusedWithAndWithoutQuestions)
{
    for (const int overwrite : {0, 1}) {
        DecodeHarness h;
        h.profile->SetDecodeOverwriteFiles(overwrite);
        const std::string a = writeParts(h, randomBytes(45 * 20, 47), {"a.uue"}, "b.uue")[0];
        const std::string b = writeParts(h, randomBytes(45 * 20, 48), {"b.uue"}, "dir.bin")[0];
        // A link to a directory is a directory too, though the name itself is not.
        const std::string c = writeParts(h, randomBytes(45 * 20, 49), {"c.uue"}, "link.bin")[0];
        const std::string bText = readFile(b);
        std::filesystem::create_directories(h.dir.str() + "/dir.bin");
        std::filesystem::create_directory_symlink("dir.bin", h.dir.str() + "/link.bin");

        const Batch batch = runInPlace(h, {a, b, c});
        ASSERT_TRUE(batch.finished) << overwrite;
        EXPECT_EQ(batch.decodeStarted, 0u) << overwrite;
        EXPECT_EQ(textsShown(h), (std::vector<std::string>{fillText(loadText(5015), {b, b}),
                                                           fillText(loadText(5044), h.dir.str() + "/dir.bin"),
                                                           fillText(loadText(5044), h.dir.str() + "/link.bin")}))
            << overwrite;
        EXPECT_TRUE(h.host->overwriteQuestions().empty()) << overwrite;
        EXPECT_TRUE(readFile(b) == bText) << overwrite;
        EXPECT_TRUE(std::filesystem::is_directory(h.dir.str() + "/dir.bin")) << overwrite;
    }
}

TEST(BatchSafety, AutomaticNamesPassOverTheBatchsInputs)
{
    // notes.txt would be named notes.000, which is another input; a last part
    // taken for a plain file would be named after part 1 of its own set.
    DecodeHarness h;
    h.profile->SetEncodeOverwriteFiles(1);
    const std::string notes = h.part("notes.txt", "my notes\n");
    const std::string other = h.part("notes.000", "not a part\n");
    const std::string first = h.part("a.000", "begin 644 a.bin\r\n" + mLines(20));
    const std::string last = h.part("a.001", "`\r\nend\r\noriginal file size 900 bytes\r\n");
    std::map<std::string, std::string> before;
    for (const auto& path : {notes, other, first, last})
        before[path] = readFile(path);

    const Batch batch = runInPlace(h, {notes, other, first, last});
    ASSERT_TRUE(batch.finished);
    for (const auto& [path, text] : before)
        EXPECT_TRUE(readFile(path) == text) << path;
    const auto created = h.host->createdFiles();
    EXPECT_EQ(std::set<std::string>(created.begin(), created.end()).size(), created.size());
    EXPECT_NE(std::find(created.begin(), created.end(), h.dir.str() + "/notes.001"), created.end());
}

TEST(BatchSafety, FortySmallFilesOfOneNameAllSurvive)
{
    // a.1 ... a.40 all name their output a.000; a finished job keeps its name
    // for the batch, so none is written over.
    DecodeHarness h;
    h.profile->SetEncodeOverwriteFiles(1);
    std::set<std::string> dropped;
    std::map<std::string, std::string> contents;
    for (int i = 1; i <= 40; ++i) {
        const std::string name = "a." + std::to_string(i);
        const std::string data = randomBytes(100, static_cast<std::uint32_t>(i));
        contents[name] = data;
        dropped.insert(h.part(name, data));
    }
    const Batch batch = runBatch(h, dropped);
    ASSERT_TRUE(batch.finished);
    EXPECT_EQ(batch.encodeStarted, 40u);
    const auto created = h.host->createdFiles();
    ASSERT_EQ(std::set<std::string>(created.begin(), created.end()).size(), 40u);
    std::set<std::string> named;
    for (const auto& path : created) {
        const std::string text = readFile(path);
        const std::size_t begin = text.find("begin 644 ");
        ASSERT_NE(begin, std::string::npos) << path;
        named.insert(text.substr(begin + 10, text.find('\r', begin) - begin - 10));
    }
    EXPECT_EQ(named.size(), 40u) << "every output still holds its own file";
    EXPECT_TRUE(h.boxes.shown().empty());
}

TEST(BatchSafety, NamesDifferingOnlyInCaseStayApart)
{
    // On a case-sensitive file system Readme.TXT and readme.txt are two
    // files: two encode jobs, and two groups whose outputs differ only in
    // case decode to two files.
    DecodeHarness h;
    h.profile->SetDecodeConfirmFileOrder(0);
    const std::string upper = randomBytes(45 * 20, 51);
    const std::string lower = randomBytes(45 * 20, 52);
    const Batch encoded = runBatch(h, {h.part("Readme.TXT", upper), h.part("readme.txt", lower)});
    ASSERT_TRUE(encoded.finished);
    EXPECT_EQ(encoded.encodeStarted, 2u);
    const auto created = h.host->createdFiles();
    ASSERT_EQ(std::set<std::string>(created.begin(), created.end()).size(), 2u);

    DecodeHarness d;
    d.profile->SetDecodeConfirmFileOrder(0);
    const std::string a = writeParts(d, upper, {"one.uue"}, "Out.bin")[0];
    const std::string b = writeParts(d, lower, {"two.uue"}, "out.bin")[0];
    const Batch decoded = runBatch(d, {a, b});
    ASSERT_TRUE(decoded.finished);
    EXPECT_EQ(decoded.decodeStarted, 2u);
    EXPECT_TRUE(readFile(d.out("Out.bin")) == upper);
    EXPECT_TRUE(readFile(d.out("out.bin")) == lower);
    for (const auto& box : d.boxes.shown())
        ADD_FAILURE() << box.text;
}

TEST(BatchSafety, PartsOfTwoJobsOfOneNameNeverInterleave)
{
    // report.a and report.b both name report.000 and on; each takes one run
    // of numbers, so the whole set decodes in name order to both files.
    DecodeHarness h;
    h.profile->SetDecodeConfirmFileOrder(0);
    h.profile->SetMultiPartOutput(1);
    h.profile->SetMaxPartSize(32);
    const std::string big = randomBytes(100 * 1024, 34);
    const std::string small = randomBytes(1024, 35);
    const Batch encoded = runBatch(h, {h.part("report.a", big), h.part("report.b", small)});
    ASSERT_TRUE(encoded.finished);
    const auto created = h.host->createdFiles();
    ASSERT_GT(created.size(), 2u);

    const std::string decodeDir = h.dir.str() + "/decoded/";
    std::filesystem::create_directories(decodeDir);
    h.host->setDropDirectory(decodeDir);
    const Batch decoded = runBatch(h, {created.begin(), created.end()});
    ASSERT_TRUE(decoded.finished);
    EXPECT_EQ(decoded.decodeStarted, 2u);
    EXPECT_TRUE(readFile(decodeDir + "report.a") == big);
    EXPECT_TRUE(readFile(decodeDir + "report.b") == small);
}

TEST(BatchSafety, ADirectoryIsNeverOfferedForOverwriting)
{
    // A decode output named like a directory: a message, no question, and
    // the directory stays; an encoder's automatic name passes over it.
    DecodeHarness h;
    std::filesystem::create_directories(h.out("x.bin"));
    std::filesystem::create_directories(h.out("plain.000"));
    const auto part = writeParts(h, randomBytes(45 * 20, 46), {"x.uue"}, "x.bin");
    const Batch batch = runBatch(h, {part[0], h.part("plain.txt", "text")});
    ASSERT_TRUE(batch.finished);
    EXPECT_TRUE(h.host->overwriteQuestions().empty());
    const auto shown = h.boxes.shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, fillText(loadText(5044), h.out("x.bin")));
    EXPECT_TRUE(std::filesystem::is_directory(h.out("x.bin")));
    EXPECT_EQ(h.host->createdFiles(), std::vector<std::string>{h.out("plain.001")});
}

// Two groups dropped together whose begin lines name `one` and `two`, one
// file in `directory`: one whole output (read as `read`), the other group
// not written, with its part kept and one message.
void decodeTwins(const std::string& directory, const std::string& one, const std::string& two,
                 const std::string& read)
{
    DecodeHarness h;
    h.profile->SetDecodeConfirmFileOrder(0);
    h.profile->SetDecodeDeleteSource(1);
    h.host->setDropDirectory(directory);
    const std::string dataOne = randomBytes(45 * 20, 41);
    const std::string dataTwo = randomBytes(45 * 20, 42);
    const auto first = writeParts(h, dataOne, {"a.uue"}, one);
    const auto second = writeParts(h, dataTwo, {"b.uue"}, two);
    ASSERT_TRUE(runBatch(h, {first[0], second[0]}).finished);
    const std::string written = readFile(directory + read);
    EXPECT_TRUE(written == dataOne || written == dataTwo) << "one whole output, never a mix";
    EXPECT_NE(std::filesystem::exists(first[0]), std::filesystem::exists(second[0]))
        << "only the decoded group's part is deleted";
    EXPECT_EQ(h.boxes.count(), 1u);
}

// On a file system that takes Data.bin and DATA.BIN for one file (FAT,
// exFAT on a USB stick), two spellings are one output for every check.
TEST(BatchSafety, NamesTheFileSystemTakesForOneAreOne)
{
    testing_support::CaseInsensitiveDir folding;
    if (!folding.mounted())
        GTEST_SKIP() << folding.why();

    // Two groups whose begin lines differ in case: one output, the other
    // group is not written and keeps its parts.
    decodeTwins(folding.str(), "Data.bin", "DATA.BIN", "data.bin");
    // A part whose begin line names the part itself in other letters.
    {
        DecodeHarness h;
        h.profile->SetDecodeDeleteSource(1);
        h.host->setDropDirectory(folding.str());
        const std::string part = folding.str() + "X.000";
        const std::string text = kestalText(randomBytes(45 * 20, 43), "x.000");
        std::ofstream(part, std::ios::binary) << text;
        const Batch batch = runBatch(h, {part});
        ASSERT_TRUE(batch.finished);
        EXPECT_TRUE(readFile(part) == text);
    }
    // Two inputs whose automatic part names differ in case only.
    {
        DecodeHarness h;
        h.profile->SetEncodeOverwriteFiles(1);
        const std::string out = folding.str() + "encoded/";
        std::filesystem::create_directories(out);
        h.host->setDropDirectory(out);
        const Batch batch = runBatch(h, {h.part("Report.txt", randomBytes(3000, 44)),
                                         h.part("report.TXT", randomBytes(3000, 45))});
        ASSERT_TRUE(batch.finished);
        const auto created = h.host->createdFiles();
        ASSERT_EQ(created.size(), 2u);
        std::set<std::string> inputs;
        for (const std::string& path : created) {
            const std::string text = readFile(path);
            const std::size_t begin = text.find("begin 644 ");
            ASSERT_NE(begin, std::string::npos) << path;
            inputs.insert(text.substr(begin + 10, text.find('\r', begin) - begin - 10));
        }
        EXPECT_EQ(inputs, (std::set<std::string>{"Report.txt", "report.TXT"}));
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out),
                                std::filesystem::directory_iterator()),
                  2) << "both inputs have a part of their own on disk";
    }
}

// The rule covers the files of jobs that are queued or running; what a job
// that has ended wrote is an ordinary file, met as the design meets any
// existing file. Whatever our own keys say, the file system has the last
// word: a new output is made with O_EXCL and a decode output takes its name
// without replacing, so a file found under the name gets the overwrite
// setting's answer or the question then. Each row: exact bytes, or the
// user's file kept and the sources kept.
TEST(BatchSafety, LiveJobsAreProtectedAndTheFileSystemHasTheLastWord)
{
    testing_support::CaseInsensitiveDir exfat(testing_support::CaseInsensitiveDir::Kind::exfat);
    struct Row {
        const char* label;
        bool onExfat;
        std::function<void()> run;
    };
    // A decode job of a set into out.bin (äpfel.bin beside Äpfel.bin) while
    // another program writes a file under `appearing` as the job reads its
    // second part, with the overwrite setting and the answer given; then
    // `expected` holds their file ("theirs") or the data ("data" at the
    // output name, or a new name).
    // (In the harness's own output directory when `in` is empty.)
    const auto appearDuringDecode = [](const std::string& in, const std::string& appearing, int overwrite,
                                       HeadlessJobHost::OverwriteReply answer, const std::string& expected) {
        DecodeHarness h;
        const std::string directory = in.empty() ? h.outDir : in;
        auto* host = new LoggingHost(directory);
        h.host.reset(host);
        h.profile->SetDecodeDeleteSource(1);
        h.profile->SetDecodeOverwriteFiles(static_cast<std::uint8_t>(overwrite));
        host->queueOverwriteAnswer(answer);
        const std::string data = randomBytes(45 * 60, 61);
        const auto parts = splitParts(h, data, 20);
        host->onSource = [&](const std::string& path) {
            if (path == parts[1])
                std::ofstream(directory + appearing) << "theirs";
        };
        const std::string output = directory + (appearing == "Äpfel.bin" ? "äpfel.bin" : "out.bin");
        const auto result = h.Decode(parts, output);
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(host->overwriteQuestions().size(), overwrite != 0 ? 0u : 1u);
        const std::string shown = expected == "theirs" ? readFile(directory + appearing)
            : expected == "data"                        ? readFile(output)
                                                        : readFile(directory + expected);
        EXPECT_TRUE(shown == (expected == "theirs" ? std::string("theirs") : data)) << expected;
        if (expected == "theirs") {
            for (const auto& part : parts)
                EXPECT_TRUE(std::filesystem::exists(part)) << "the sources stay: " << part;
        }
        for (const auto& entry : std::filesystem::directory_iterator(directory))
            EXPECT_EQ(entry.path().string().find("kestal-unfinished"), std::string::npos) << entry.path();
    };
    const std::vector<Row> rows{
        {"finished job: the same set decoded again, its output kept or deleted", false,
         [] {
             DecodeHarness h;
             h.profile->SetDecodeConfirmFileOrder(0);
             const std::string data = randomBytes(45 * 60, 62);
             const auto parts = writeParts(h, data, {"a.000", "a.001"}, "a.bin");
             ASSERT_TRUE(runBatch(h, {parts.begin(), parts.end()}).finished);
             ASSERT_TRUE(readFile(h.out("a.bin")) == data);
             // Kept: the overwrite question about it, as about any file.
             ASSERT_TRUE(runBatch(h, {parts.begin(), parts.end()}).finished);
             EXPECT_EQ(h.host->overwriteQuestions().size(), 1u);
             // Deleted: decoded again without a word.
             std::filesystem::remove(h.out("a.bin"));
             ASSERT_TRUE(runBatch(h, {parts.begin(), parts.end()}).finished);
             EXPECT_EQ(h.host->overwriteQuestions().size(), 1u);
             EXPECT_TRUE(readFile(h.out("a.bin")) == data);
             EXPECT_TRUE(h.boxes.shown().empty());
         }},
        {"finished job: an encode's parts deleted, the same file encoded again", false,
         [] {
             DecodeHarness h;
             const std::string input = h.part("x.txt", randomBytes(3000, 63));
             ASSERT_TRUE(runBatch(h, {input}).finished);
             ASSERT_EQ(h.host->createdFiles(), std::vector<std::string>{h.out("x.000")});
             std::filesystem::remove(h.out("x.000"));
             ASSERT_TRUE(runBatch(h, {input}).finished);
             EXPECT_EQ(h.host->createdFiles(), (std::vector<std::string>{h.out("x.000"), h.out("x.000")}));
         }},
        {"file appeared under the name, asked: skip keeps it", false,
         [&] { appearDuringDecode({}, "out.bin", 0, {3, {}}, "theirs"); }},
        {"file appeared under the name, asked: overwrite replaces it", false,
         [&] { appearDuringDecode({}, "out.bin", 0, {1, {}}, "data"); }},
        {"file appeared under the name, asked: a new name", false,
         [&] { appearDuringDecode({}, "out.bin", 0, {1, "mine.bin"}, "mine.bin"); }},
        {"file appeared under the name, the setting overwrites", false,
         [&] { appearDuringDecode({}, "out.bin", 1, {3, {}}, "data"); }},
        {"non-ASCII case twin appeared under the name: the file system says it is taken", true,
         [&] { appearDuringDecode(exfat.str(), "Äpfel.bin", 0, {3, {}}, "theirs"); }},
        {"non-ASCII case twins in one drop: one output, the other group keeps its part", true,
         [&] { decodeTwins(exfat.str(), "Äpfel.bin", "äpfel.bin", "ÄPFEL.BIN"); }},
        {"non-ASCII case twins encoded in one drop: each has a part of its own", true,
         [&] {
             DecodeHarness h;
             h.profile->SetEncodeOverwriteFiles(1);
             const std::string out = exfat.str() + "encoded/";
             std::filesystem::create_directories(out);
             std::filesystem::create_directories(h.dir.path() / "s1");
             std::filesystem::create_directories(h.dir.path() / "s2");
             h.host->setDropDirectory(out);
             const std::string upper = randomBytes(3000, 66);
             const std::string lower = randomBytes(3000, 67);
             ASSERT_TRUE(runBatch(h, {h.part("s1/Äpfel.txt", upper), h.part("s2/äpfel.txt", lower)}).finished);
             std::set<std::string> inputs;
             for (const auto& entry : std::filesystem::directory_iterator(out)) {
                 const std::string text = readFile(entry.path().string());
                 const std::size_t begin = text.find("begin 644 ");
                 ASSERT_NE(begin, std::string::npos) << entry.path();
                 inputs.insert(text.substr(begin + 10, text.find('\r', begin) - begin - 10));
             }
             EXPECT_EQ(inputs, (std::set<std::string>{"Äpfel.txt", "äpfel.txt"}));
             EXPECT_TRUE(h.boxes.shown().empty());
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        if (row.onExfat && !exfat.mounted()) {
            std::cout << "[ SKIPPED  ] " << row.label << ": " << exfat.why() << "\n";
            continue;
        }
        row.run();
    }
}

// A group refused because a running job of an earlier batch writes its
// output reads nothing: as its message is shown, that job ends and may
// delete the parts both were given.
TEST(BatchSafety, ARefusedGroupHoldsNoPart)
{
    DecodeHarness h;
    h.profile->SetDecodeConfirmFileOrder(0);
    const auto parts = writeParts(h, randomBytes(45 * 60, 71), {"a.000", "a.001"}, "a.bin");
    JobFiles running(nullptr, "/earlier/a.000");
    for (const std::string& part : parts)
        running.addInput(part);
    OutputClaim writing = running.claimOutput(h.out("a.bin"));
    ASSERT_TRUE(writing);

    JobFiles::SourceRefusal refusal;
    std::vector<std::string> shown;
    const auto previous = platform::setMessageBoxHandler([&](const platform::MessageBoxRequest& request) {
        shown.push_back(request.text);
        std::vector<std::pair<std::string, int>> failed;
        refusal = running.DeleteSources(parts, failed);
        return platform::defaultAnswer(request);
    });
    const Batch batch = runBatch(h, {parts.begin(), parts.end()});
    platform::setMessageBoxHandler(previous);
    ASSERT_TRUE(batch.finished);
    EXPECT_EQ(batch.decodeStarted, 0u);
    EXPECT_EQ(shown, std::vector<std::string>{fillText(loadText(5015), {h.out("a.bin"), "/earlier/a.000"})});
    EXPECT_EQ(refusal.reason, JobFiles::SourceRefusal::none) << refusal.otherJob;
    for (const std::string& part : parts)
        EXPECT_FALSE(std::filesystem::exists(part)) << part;
}

// ---------------------------------------------------------------------------
// A decode job.

// With "uudecode delete source" on, the parts go only when the output on
// disk is the file written and every part is the file read, and no other
// job still needs one: otherwise none goes, and the user is told.
TEST(DecodeJob, SourcesAreDeletedOnlyWhenBothEndsAreWhatTheJobHandled)
{
    struct Case {
        const char* label;
        // Done while the job shows the part (index), before it is read.
        int when;
        std::function<void(DecodeHarness&, const std::vector<std::string>&)> act;
        std::function<std::string(DecodeHarness&, const std::vector<std::string>&)> message;
    };
    const Case cases[] = {
        {"a part replaced by another file before it is read", 0,
         [](DecodeHarness&, const std::vector<std::string>& parts) {
             // A copy of the same text put in its place, as an editor saves.
             std::filesystem::copy_file(parts[1], parts[1] + ".new");
             std::filesystem::rename(parts[1] + ".new", parts[1]);
         },
         [](DecodeHarness&, const std::vector<std::string>& parts) { return filledText(5041, {parts[1]}); }},
        {"the output removed while it is written", 2,
         [](DecodeHarness& h, const std::vector<std::string>&) {
             for (const auto& entry : std::filesystem::directory_iterator(h.outDir))
                 std::filesystem::remove(entry.path());
         },
         [](DecodeHarness& h, const std::vector<std::string>&) {
             return filledText(5013, {h.out("out.bin"), std::strerror(ENOENT)});
         }},
    };
    for (const Case& c : cases) {
        DecodeHarness h;
        auto* host = new LoggingHost(h.outDir);
        h.host.reset(host);
        h.profile->SetDecodeDeleteSource(1);
        const std::string data = randomBytes(45 * 60 - 10, 31);
        const auto parts = splitParts(h, data, 20);
        ASSERT_EQ(parts.size(), 3u);
        bool acted = false;
        host->onSource = [&](const std::string& path) {
            if (!acted && path == parts[static_cast<std::size_t>(c.when)]) {
                acted = true;
                c.act(h, parts);
            }
        };
        const auto result = h.Decode(parts);
        ASSERT_TRUE(result.finished) << c.label;
        EXPECT_EQ(result.messages, std::vector<std::string>{c.message(h, parts)}) << c.label;
        for (const auto& part : parts)
            EXPECT_TRUE(std::filesystem::exists(part)) << c.label << ": " << part;
    }

    // Another batch has taken a part as its input and has yet to read it.
    DecodeHarness h;
    h.profile->SetDecodeDeleteSource(1);
    const std::string data = randomBytes(45 * 60 - 10, 32);
    const auto parts = splitParts(h, data, 20);
    JobFiles later(nullptr, "/later/batch");
    later.addInput(parts[1]);
    const auto result = h.Decode(parts);
    EXPECT_TRUE(result.output == data);
    EXPECT_EQ(result.messages, std::vector<std::string>{filledText(5042, {parts[1], "/later/batch"})});
    for (const auto& part : parts)
        EXPECT_TRUE(std::filesystem::exists(part)) << part;
}

// Past the batch's descriptor budget a part goes to its job with what fstat
// said of it, and the job opens it again: the output is the same, and a part
// replaced before it is read is not taken for the file the batch looked at.
TEST(DecodeJob, PartsPastTheDescriptorBudgetAreCheckedAsTheyOpen)
{
    for (const bool replace : {false, true}) {
        DecodeHarness h;
        auto* host = new LoggingHost(h.outDir);
        h.host.reset(host);
        h.profile->SetDecodeDeleteSource(1);
        h.profile->SetDecodeConfirmFileOrder(0);
        const std::string data = randomBytes(45 * 80 * 12, 33);
        // Parts of 5 KB: none is read whole.
        const auto parts = splitParts(h, data, 80);
        ASSERT_GE(parts.size(), 12u);
        bool acted = false;
        host->onSource = [&](const std::string& path) {
            if (replace && !acted && path == parts[0]) {
                acted = true;
                std::filesystem::copy_file(parts[10], parts[10] + ".new");
                std::filesystem::rename(parts[10] + ".new", parts[10]);
            }
        };
        // Room for a few descriptors beyond those open: the batch keeps at
        // most half of them.
        rlimit saved {};
        ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
        std::size_t open = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
            ++open;
        rlimit lowered = saved;
        lowered.rlim_cur = static_cast<rlim_t>(open + 12);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
        const Batch batch = runBatch(h, {parts.begin(), parts.end()});
        ::setrlimit(RLIMIT_NOFILE, &saved);
        ASSERT_TRUE(batch.finished);
        EXPECT_TRUE(readFile(h.out("x.bin")) == data) << replace;
        const std::vector<std::string> expected
            = replace ? std::vector<std::string>{filledText(5041, {parts[10]})} : std::vector<std::string>{};
        EXPECT_EQ(textsShown(h), expected);
        for (const auto& part : parts)
            EXPECT_EQ(std::filesystem::exists(part), replace) << part;
    }
}

TEST(DecodeJob, NeverWritesOverItsOwnPart)
{
    DecodeHarness h;
    h.profile->SetDecodeDeleteSource(1);
    const std::string text = kestalText(randomBytes(1000, 2), "x");
    const std::string part = h.part("out/self.uue", text);
    const std::string hardLink = h.out("link.uue");
    std::filesystem::create_hard_link(part, hardLink);
    for (const std::string& output : {part, h.dir.str() + "/out/../out/self.uue", hardLink}) {
        const auto result = h.Decode({part}, output);
        EXPECT_EQ(result.messages, std::vector<std::string>{filledText(5014, {output})}) << output;
        EXPECT_EQ(readFile(part), text) << output;
    }
}

TEST(DecodeJob, ReplacesASymbolicLinkInsteadOfWritingThroughIt)
{
    DecodeHarness h;
    const std::string outside = h.part("outside.txt", "precious");
    const std::string output = h.out("x.bin");
    std::filesystem::create_symlink(outside, output);
    const std::string data = randomBytes(1000, 3);
    const auto result = h.Decode({h.part("p", kestalText(data, "x.bin"))}, output);
    EXPECT_TRUE(result.messages.empty());
    EXPECT_EQ(readFile(outside), "precious");
    EXPECT_FALSE(std::filesystem::is_symlink(output));
    EXPECT_TRUE(readFile(output) == data);
}

TEST(DecodeJob, LeavesAnOutputAnotherJobIsWriting)
{
    DecodeHarness h;
    const std::string output = h.out("busy.bin");
    h.dir.write("out/busy.bin", "being written");
    JobFiles other(nullptr, "/elsewhere/busy.txt");
    OutputClaim busy = other.claimOutput(output);
    ASSERT_TRUE(busy);
    const auto result = h.Decode({h.part("p", kestalText(randomBytes(1000, 4), "busy.bin"))}, output);
    busy.release();
    EXPECT_EQ(result.messages, std::vector<std::string>{filledText(5015, {output, "/elsewhere/busy.txt"})});
    EXPECT_EQ(readFile(output), "being written");
    EXPECT_FALSE(OutputRegistry::isClaimed(output)) << "the job releases only what it claimed";
}

// ---------------------------------------------------------------------------
// An encode job.

TEST(EncodeJob, NumberingNeverWritesOverAnEarlierPart)
{
    // f.txt numbers on as f.tx1, and f.tx1 again: the job must ask for
    // another name instead of writing its second part over.
    EncodeHarness h;
    h.profile->SetOutputFileName(0);
    h.profile->SetEncodeOverwriteFiles(1);
    h.host.queueOutputNameAnswer({1, h.out("f.txt"), true, {}});
    h.host.queueOutputNameAnswer({1, h.out("g.000"), false, {}});
    ASSERT_TRUE(h.Encode(h.input("a.txt", randomBytes(2000 * 45, 7))).finished);
    EXPECT_EQ(h.host.createdFiles(), (std::vector<std::string>{h.out("f.txt"), h.out("f.tx1"), h.out("g.000")}));
    EXPECT_EQ(dataLines(readFile(h.out("f.tx1"))), 520u);
    ASSERT_EQ(h.boxes.count(), 1u);
    EXPECT_NE(h.boxes.shown()[0].text.find(h.out("f.tx1")), std::string::npos);
    // The fourth part was refused at the dialog (its default answer).
    EXPECT_EQ(h.host.outputNameQuestions().size(), 3u);
}

TEST(EncodeJob, NeverWritesOverItsInput)
{
    // report.000 encoded with automatic names into its own directory: the
    // name passes over the input to the next number.
    EncodeHarness h;
    h.profile->SetEncodeOverwriteFiles(1);
    const std::string input = h.dir.write("out/report.000", "precious");
    ASSERT_TRUE(h.Encode(input).finished);
    EXPECT_EQ(readFile(input), "precious");
    EXPECT_EQ(h.host.createdFiles(), std::vector<std::string>{h.out("report.001")});
    EXPECT_EQ(h.boxes.count(), 0u);

    // The same file under another name (a hard link) is recognised too.
    EncodeHarness linked;
    linked.profile->SetEncodeOverwriteFiles(1);
    const std::string original = linked.input("x.txt", "precious");
    ASSERT_EQ(::link(original.c_str(), linked.out("x.000").c_str()), 0);
    ASSERT_TRUE(linked.Encode(original).finished);
    EXPECT_EQ(readFile(original), "precious");
    EXPECT_EQ(linked.boxes.count(), 1u);
}

// The name is chosen with one look at it and its directory, which the
// opening uses too; an overwrite question may wait long, so what stands
// under the name, and where its directory leads, are looked at again once it
// is answered, besides the check of the file opened.
TEST(EncodeJob, WhatChangesWhileTheOverwriteQuestionWaitsIsLookedAtAgain)
{
    struct Scene {
        std::string input;
        std::string name;  // the part's name, where the question found a file
        std::string elsewhere;
        JobFiles other{nullptr, "other"};
        OutputClaim held;
    };
    struct Case {
        const char* label;
        std::function<void(Scene&)> change;
        unsigned long text;
        int error;  // for the text of a failed open
    };
    const std::vector<Case> cases{
        {"the directory became a link to another, where another job claims the name",
         [](Scene& s) {
             const std::filesystem::path out = std::filesystem::path(s.name).parent_path();
             std::filesystem::rename(out, out.string() + ".moved");
             std::filesystem::create_directory(s.elsewhere);
             std::filesystem::create_directory_symlink(s.elsewhere, out);
             s.held = s.other.claimOutput(s.elsewhere + "/report.000");
         },
         5023, 0},
        {"another job's input", [](Scene& s) { s.other.addInput(s.name); }, 5023, 0},
        {"a link to the input",
         [](Scene& s) {
             std::filesystem::remove(s.name);
             std::filesystem::create_symlink(s.input, s.name);
         },
         5020, 0},
        {"a second name of the input",
         [](Scene& s) {
             std::filesystem::remove(s.name);
             std::filesystem::create_hard_link(s.input, s.name);
         },
         5020, 0},
        {"a directory",
         [](Scene& s) {
             std::filesystem::remove(s.name);
             std::filesystem::create_directory(s.name);
         },
         5021, EISDIR},
    };
    for (const Case& c : cases) {
        EncodeHarness h;
        Scene scene;
        scene.input = h.input("report.txt", "new");
        scene.name = h.dir.write("out/report.000", "old");
        scene.elsewhere = h.dir.str() + "/elsewhere";
        h.host.beforeNextOverwriteAnswer([&] { c.change(scene); });
        ASSERT_TRUE(h.Encode(scene.input).finished) << c.label;

        ASSERT_EQ(h.host.overwriteQuestions().size(), 1u) << c.label;
        std::vector<std::string> values{scene.name};
        if (c.error != 0)
            values.push_back(std::generic_category().message(c.error));
        const auto boxes = h.boxes.shown();
        EXPECT_EQ(boxes.size(), 1u) << c.label;
        EXPECT_EQ(boxes.empty() ? std::string() : boxes[0].text, fillText(loadText(c.text), values)) << c.label;
        EXPECT_TRUE(h.host.createdFiles().empty()) << c.label;
        EXPECT_EQ(readFile(scene.input), "new") << c.label;
        EXPECT_FALSE(std::filesystem::exists(scene.elsewhere + "/report.000")) << c.label;
    }
}

TEST(EncodeJob, NameBeingWrittenByAnotherJobMovesToTheNextNumber)
{
    EncodeHarness h;
    JobFiles other(nullptr, "other");
    OutputClaim busy = other.claimOutput(h.out("r.000"));
    ASSERT_TRUE(busy);
    ASSERT_TRUE(h.Encode(h.input("r.txt", "x")).finished);
    busy.release();
    EXPECT_EQ(h.host.createdFiles(), std::vector<std::string>{h.out("r.001")});
    EXPECT_FALSE(std::filesystem::exists(h.out("r.000")));
    EXPECT_FALSE(OutputRegistry::isClaimed(h.out("r.001"))) << "a job that has ended holds nothing";
    EXPECT_FALSE(OutputRegistry::isClaimed(h.out("r.000")));
}

TEST(EncodeJob, WhatAnEndedJobWroteMeetsTheOverwriteRules)
{
    // report.txt and then report.doc both name their parts report.NNN. Once
    // the first job has ended its part is an ordinary file: the overwrite
    // setting replaces it; without the setting the question comes, and a
    // skip leaves it as it is.
    for (const int overwrite : {1, 0}) {
        EncodeHarness h;
        h.profile->SetEncodeOverwriteFiles(static_cast<std::uint8_t>(overwrite));
        h.host.setDefaultOverwriteAnswer({3, {}});
        ASSERT_TRUE(h.Encode(h.input("report.txt", "first")).finished);
        const std::string first = readFile(h.out("report.000"));
        ASSERT_TRUE(h.Encode(h.input("report.doc", "second")).finished);
        EXPECT_FALSE(std::filesystem::exists(h.out("report.001"))) << overwrite;
        if (overwrite != 0) {
            EXPECT_NE(readFile(h.out("report.000")).find("begin 644 report.doc"), std::string::npos);
            EXPECT_TRUE(h.host.overwriteQuestions().empty());
        } else {
            EXPECT_EQ(readFile(h.out("report.000")), first);
            ASSERT_EQ(h.host.overwriteQuestions().size(), 1u);
            EXPECT_EQ(h.host.overwriteQuestions()[0].path, h.out("report.000"));
        }
    }
}

TEST(EncodeJob, ConcurrentJobsWithOneNameNeverMixTheirOutputs)
{
    // report.txt and report.doc both name their output report.000.
    EncodeHarness h;
    h.profile->SetEncodeOverwriteFiles(1);
    h.profile->SetMultiPartOutput(0);
    const std::string a = h.input("report.txt", randomBytes(2 * 1024 * 1024, 8));
    const std::string b = h.input("report.doc", randomBytes(2 * 1024 * 1024 + 1, 9));
    std::set<UUEncode*> jobs{new UUEncode(a, &h.host, nullptr), new UUEncode(b, &h.host, nullptr)};
    for (int i = 0; i < 2; ++i) {
        UUEncode* done = h.waitFinished();
        ASSERT_EQ(jobs.erase(done), 1u);
        delete done;
    }
    // Each announced file is one job's whole output: one begin line and the
    // size line of that same input.
    for (const auto& path : h.host.createdFiles()) {
        const auto lines = linesOf(readFile(path));
        ASSERT_GE(lines.size(), 8u);
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const auto& l) { return l.rfind("begin", 0) == 0; }), 1);
        const bool isTxt = lines.at(5) == "begin 644 report.txt";
        EXPECT_EQ(lines.back(), std::string("original file size ") + (isTxt ? "2097152" : "2097153") + " bytes") << path;
    }
}

} // namespace
