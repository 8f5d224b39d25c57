// Uuencoded files as they arrive in real life: split by hand, saved from
// mail, passed through editors. Each case takes a random file, a common
// writer's text for it (sharutils, Python, Kestal's own parts), one realistic
// damage, and decodes the parts as one batch with "uudecode delete source"
// on. The outcome is the exact original with the sources gone, or a report
// with every source kept; never wrong bytes passed off as the file.
#include "engine/decode.h"
#include "engine/processfiles.h"
#include "support/casenames.h"
#include "support/encodeharness.h"
#include "support/fixtures.h"
#include "support/peers.h"
#include "support/testdata.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using testing_support::EncodeHarness;
using testing_support::havePeer;
using testing_support::Peer;
using testing_support::randomBytes;
using testing_support::readFile;
using testing_support::runPeer;

enum class Writer { sharutils, python, kestal };

// Whether the peer a writer needs is missing here.
bool writerMissing(Writer writer)
{
    return (writer == Writer::sharutils && !havePeer(Peer::uuencode))
        || (writer == Writer::python && !havePeer(Peer::python));
}

using Lines = std::vector<std::string>;
struct Part {
    std::string name;
    Lines lines;
    std::string before = {};  // bytes before the first line (a byte-order mark)
    std::size_t cutOff = 0;   // the part's last bytes, moved to the start of the next part
    bool lastLineEnd = true;  // false: saved without the line end of its last line
};
using Parts = std::vector<Part>;

Lines splitLines(const std::string& text)
{
    Lines lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

// Python's uu module: begin, b2a_uu of each 45 bytes, the zero line, end.
const char* pythonEncoder = R"(
import binascii, sys
data = open(sys.argv[1], 'rb').read()
out = bytearray(b'begin 644 f.bin\n')
for i in range(0, len(data), 45):
    out += binascii.b2a_uu(data[i:i + 45])
out += binascii.b2a_uu(b'') + b'end\n'
open(sys.argv[2], 'wb').write(out)
)";

// The writer's text split into `pieces` parts of whole lines, named
// data.uu.000 on; Kestal writes its own parts.
Parts encoded(EncodeHarness& h, Writer writer, const std::string& data, std::size_t pieces)
{
    const std::string input = h.input("f.bin", data);
    if (writer == Writer::kestal) {
        h.profile->SetMultiPartOutput(pieces > 1 ? 1 : 0);
        h.profile->SetMaxPartSize(1);
        const std::size_t before = h.host.createdFiles().size();
        EXPECT_TRUE(h.Encode(input).finished);
        const auto created = h.host.createdFiles();
        Parts parts;
        for (auto at = created.begin() + static_cast<std::ptrdiff_t>(before); at != created.end(); ++at)
            parts.push_back({std::filesystem::path(*at).filename().string(), splitLines(readFile(*at))});
        for (const Part& part : parts)
            std::filesystem::remove(h.out(part.name));
        return parts;
    }
    const std::string text = h.dir.str() + "/all.uu";
    if (writer == Writer::sharutils)
        EXPECT_EQ(runPeer(Peer::uuencode, {input, "f.bin"}, text), 0);
    else
        EXPECT_EQ(runPeer(Peer::python, {h.input("encode.py", pythonEncoder), input, text}), 0);
    const Lines lines = splitLines(readFile(text));
    Parts parts;
    const std::size_t per = (lines.size() + pieces - 1) / pieces;
    for (std::size_t at = 0; at < lines.size(); at += per) {
        char name[32];
        std::snprintf(name, sizeof name, "data.uu.%03zu", parts.size());
        parts.push_back({name, Lines(lines.begin() + static_cast<std::ptrdiff_t>(at),
                                     lines.begin() + static_cast<std::ptrdiff_t>(std::min(lines.size(), at + per)))});
    }
    return parts;
}

struct Outcome {
    std::string decoded;    // the decoded output's path
    bool exact = false;     // one output, the original, reported complete
    bool reported = false;  // no output reported complete, and a message said why
    bool sourcesKept = false;
    std::size_t messages = 0;  // boxes the batch and its jobs showed
    std::size_t encoded = 0;   // encode jobs the batch started
};

// Decodes into a directory of its own each time, so that no output of an
// earlier case meets the overwrite rules.
Outcome decodeBatch(EncodeHarness& h, const Parts& parts)
{
    static unsigned batches = 0;
    const std::string dropDir = h.dir.str() + "/dropped" + std::to_string(++batches) + "/";
    const std::string outDir = h.dir.str() + "/decoded" + std::to_string(batches) + "/";
    std::filesystem::create_directories(dropDir);
    std::filesystem::create_directories(outDir);
    std::set<std::string> dropped;
    std::vector<std::string> texts;
    for (const Part& part : parts) {
        std::string text = part.before;
        for (const std::string& line : part.lines)
            text += line + "\r\n";
        if (!part.lastLineEnd && !part.lines.empty())
            text.resize(text.size() - 2);
        texts.push_back(text);
    }
    for (std::size_t k = 0; k + 1 < parts.size(); ++k) {
        const std::size_t moved = std::min(parts[k].cutOff, texts[k].size());
        texts[k + 1].insert(0, texts[k].substr(texts[k].size() - moved));
        texts[k].resize(texts[k].size() - moved);
    }
    for (std::size_t k = 0; k < parts.size(); ++k) {
        std::ofstream(dropDir + parts[k].name, std::ios::binary) << texts[k];
        dropped.insert(dropDir + parts[k].name);
    }
    h.profile->SetDecodeDeleteSource(1);
    h.profile->SetDecodeConfirmFileOrder(0);
    h.profile->SetDecodeOverwriteFiles(1);
    h.host.setDropDirectory(outDir);
    const std::size_t boxesBefore = h.boxes.shown().size();
    std::vector<std::pair<std::string, UUDecode::Outcome>> outcomes;
    std::size_t encodeJobs = 0;
    {
        ProcessFiles batch(dropped, &h.host, nullptr, h.host.jobs.aUUDecodeSet, h.host.jobs.aUUEncodeList);
    }
    EXPECT_TRUE(h.host.waitForJobs(std::chrono::minutes(2), [&](const auto& job) {
        if (const auto* decode = std::get_if<UUDecode*>(&job))
            outcomes.emplace_back((*decode)->decodeGroup().Key(), (*decode)->result());
        else
            ++encodeJobs;
    }));
    h.host.setDropDirectory(h.outDir);

    Outcome outcome;
    outcome.decoded = outDir + "f.bin";
    outcome.sourcesKept = true;
    for (const std::string& path : dropped)
        outcome.sourcesKept = outcome.sourcesKept && std::filesystem::exists(path);
    bool anyComplete = false;
    for (const auto& [path, result] : outcomes)
        anyComplete = anyComplete || result == UUDecode::Outcome::complete;
    outcome.exact = outcomes.size() == 1 && outcomes[0].second == UUDecode::Outcome::complete;
    outcome.reported = !anyComplete && h.boxes.shown().size() > boxesBefore;
    outcome.messages = h.boxes.shown().size() - boxesBefore;
    outcome.encoded = encodeJobs;
    return outcome;
}

struct DamageCase {
    const char* label;
    std::size_t size;
    std::size_t pieces;  // parts the writer's text is split into
    std::function<void(Parts&)> damage;
    // Either outcome is sound where one copy of a part is as good as the
    // other.
    enum { exact, reported, exactOrReported } expected;
};

void insertLine(Parts& parts, std::size_t part, std::size_t line, const std::string& text)
{
    Lines& lines = parts.at(part).lines;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(std::min(line, lines.size())), text);
}

// Where a part's data lines are: after the begin line in the first part.
std::size_t dataStart(const Parts& parts, std::size_t part)
{
    const Lines& lines = parts.at(part).lines;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind("begin ", 0) == 0)
            return i + 1;
    }
    return 0;
}

// Every part's last `bytes` go to the start of the next part, as a split
// that counts bytes leaves them.
void cutParts(Parts& parts, std::size_t bytes)
{
    for (Part& part : parts)
        part.cutOff = bytes;
}

// The last data line of a part that ends in full data lines.
std::size_t lastFullLine(const Part& part)
{
    std::size_t at = part.lines.size();
    while (at > 0 && part.lines[at - 1].size() != 61)
        --at;
    return at - 1;
}

void wrapInMail(Part& part)
{
    Lines mail{"From: someone@example.org", "Subject: the file", "", "Here it comes.", ""};
    mail.insert(mail.end(), part.lines.begin(), part.lines.end());
    mail.insert(mail.end(), {"", "-- ", "Someone", "Somewhere"});
    part.lines = mail;
}

const DamageCase damageCases[] = {
    {"no damage", 4000, 3, [](Parts&) {}, DamageCase::exact},
    {"an empty line inside a run", 2000, 1, [](Parts& p) { insertLine(p, 0, dataStart(p, 0) + 10, ""); },
     DamageCase::exact},
    {"an empty line among the first data lines of a middle part", 4000, 3,
     [](Parts& p) { insertLine(p, 1, 5, ""); }, DamageCase::exact},
    {"blanks only inside a run", 2000, 1, [](Parts& p) { insertLine(p, 0, dataStart(p, 0) + 3, "   "); },
     DamageCase::exact},
    {"mail around every part", 3000, 2, [](Parts& p) { for (Part& part : p) wrapInMail(part); },
     DamageCase::exact},
    {"a signature right after the data of the first part", 3000, 2,
     [](Parts& p) { p[0].lines.insert(p[0].lines.end(), {"-- ", "Someone"}); }, DamageCase::exact},
    {"a small second file after the end", 1126, 1, [](Parts& p) {
         p[0].lines.insert(p[0].lines.end(), {"begin 644 other.bin", "#86)C", "`", "end"});
     }, DamageCase::reported},
    {"the last part saved twice", 3000, 2, [](Parts& p) { p.push_back({p.back().name + " copy", p.back().lines}); },
     DamageCase::exactOrReported},
    {"a middle part saved twice", 6000, 3, [](Parts& p) { p.push_back({p[1].name + " copy", p[1].lines}); },
     DamageCase::reported},
    {"end without a line end", 1000, 1, [](Parts& p) {
         while (p[0].lines.back() != "end")
             p[0].lines.pop_back();
     }, DamageCase::exact},
    {"a middle part left out", 6000, 5, [](Parts& p) { p.erase(p.begin() + 2); }, DamageCase::reported},
    {"the last part left out", 6000, 3, [](Parts& p) { p.pop_back(); }, DamageCase::reported},
    {"a text line inside a run", 3000, 1, [](Parts& p) { insertLine(p, 0, dataStart(p, 0) + 20, "Hello there"); },
     DamageCase::reported},
    {"a text line near the end of the first part", 3000, 3,
     [](Parts& p) { insertLine(p, 0, p[0].lines.size() - 3, "Hello there"); }, DamageCase::reported},
    {"a text line that starts with end inside the data", 3000, 3,
     [](Parts& p) { insertLine(p, 1, 6, "end of story"); }, DamageCase::reported},
    {"a text line that starts with end before the last data line", 364, 1, [](Parts& p) {
         Lines& lines = p[0].lines;
         for (auto at = lines.begin(); at != lines.end(); ++at) {
             if (*at == "end") {
                 lines.insert(at - 2, "end of story");
                 break;
             }
         }
     }, DamageCase::reported},
    {"a byte that is no code character", 3000, 1,
     [](Parts& p) { p[0].lines[dataStart(p, 0) + 4][17] = 'a'; }, DamageCase::reported},
    {"the end line lost", 2000, 2, [](Parts& p) {
         Lines& lines = p.back().lines;
         for (auto at = lines.begin(); at != lines.end(); ++at) {
             if (*at == "end") {
                 lines.erase(at);
                 break;
             }
         }
     }, DamageCase::reported},
    {"parts cut inside a data line", 4000, 3, [](Parts& p) { cutParts(p, 30); }, DamageCase::exact},
    {"parts cut between CR and LF", 4000, 3, [](Parts& p) { cutParts(p, 1); }, DamageCase::exact},
    {"parts cut after the length character", 4000, 3, [](Parts& p) { cutParts(p, 62); }, DamageCase::exact},
    {"parts cut before the last character of a line", 4000, 3, [](Parts& p) { cutParts(p, 3); },
     DamageCase::exact},
    {"a part cut inside a line, the rest of it lost", 4000, 3, [](Parts& p) {
         p[0].lines.resize(lastFullLine(p[0]) + 1);
         p[0].lines.back().resize(30);
         p[0].cutOff = 2;
     }, DamageCase::reported},
    {"every part saved without its last line end", 4000, 3, [](Parts& p) {
         for (Part& part : p)
             part.lastLineEnd = false;
     }, DamageCase::exact},
    {"a byte-order mark before a middle part", 4000, 3, [](Parts& p) { p[1].before = "\xEF\xBB\xBF"; },
     DamageCase::exact},
    {"a byte-order mark before the first part", 4000, 3, [](Parts& p) { p[0].before = "\xEF\xBB\xBF"; },
     DamageCase::exact},
    {"three blanks after every line", 3000, 2, [](Parts& p) {
         for (Part& part : p)
             for (std::string& line : part.lines)
                 line += "   ";
     }, DamageCase::exact},
    {"a tab after every line", 3000, 2, [](Parts& p) {
         for (Part& part : p)
             for (std::string& line : part.lines)
                 line += "\t";
     }, DamageCase::exact},
    {"a data line two characters longer", 3000, 1, [](Parts& p) {
         p[0].lines[dataStart(p, 0) + 5] += "3D";
     }, DamageCase::reported},
    {"the last full line of a part longer", 4000, 3, [](Parts& p) {
         p[0].lines[lastFullLine(p[0])] += "=3D";
     }, DamageCase::reported},
    {"text beginning with end after the full lines, before a short last part", 1000, 1, [](Parts& p) {
         Lines& lines = p[0].lines;
         Part last{"s.002", Lines(lines.end() - 3, lines.end())};
         lines.erase(lines.end() - 3, lines.end());
         lines.push_back("end of story");
         p[0].name = "s.001";
         p.push_back(last);
     }, DamageCase::exactOrReported},
    {"a signature beginning with end after the end", 2000, 1, [](Parts& p) {
         p[0].lines.insert(p[0].lines.end(), {"", "end of part 1 of 1", "-- ", "endless thanks"});
     }, DamageCase::exact},
};

class DamagedInputTest : public ::testing::TestWithParam<std::tuple<Writer, std::size_t>> {};

TEST_P(DamagedInputTest, ExactOrReportedWithTheSourcesKept)
{
    const Writer writer = std::get<0>(GetParam());
    const DamageCase& c = damageCases[std::get<1>(GetParam())];
    if (writer == Writer::sharutils && !havePeer(Peer::uuencode))
        GTEST_SKIP() << "sharutils is not installed";
    if (writer == Writer::python && !havePeer(Peer::python))
        GTEST_SKIP() << "python3 is not installed";
    EncodeHarness h;
    const std::string data = randomBytes(c.size, static_cast<std::uint32_t>(c.size + std::get<1>(GetParam())));
    Parts parts = encoded(h, writer, data, c.pieces);
    ASSERT_FALSE(parts.empty());
    c.damage(parts);
    const Outcome outcome = decodeBatch(h, parts);
    if (c.expected == DamageCase::exactOrReported) {
        EXPECT_TRUE(outcome.reported ? outcome.sourcesKept : outcome.exact) << c.label;
        if (outcome.exact) {
            EXPECT_TRUE(readFile(outcome.decoded) == data) << c.label;
        }
    } else if (c.expected == DamageCase::exact) {
        EXPECT_TRUE(outcome.exact) << c.label;
        EXPECT_TRUE(readFile(outcome.decoded) == data) << c.label;
        EXPECT_FALSE(outcome.sourcesKept) << c.label << ": a complete output lets the sources go";
    } else {
        EXPECT_TRUE(outcome.reported) << c.label;
        EXPECT_TRUE(outcome.sourcesKept) << c.label;
    }
}

// The writer and the damage, by its label: sharutils_a_middle_part_left_out.
std::string damageCaseName(const ::testing::TestParamInfo<std::tuple<Writer, std::size_t>>& info)
{
    const char* const writers[] = {"sharutils", "python", "kestal"};
    return std::string(writers[static_cast<int>(std::get<0>(info.param))]) + "_"
           + testing_support::caseName(damageCases[std::get<1>(info.param)].label);
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedInputTest,
                         ::testing::Combine(::testing::Values(Writer::sharutils, Writer::python, Writer::kestal),
                                            ::testing::Range<std::size_t>(0, std::size(damageCases))),
                         damageCaseName);

// sharutils' own output split by `split -l N` at every N, one part holding
// only the zero-length line and "end" among them: always the original.
TEST(DamagedInput, EverySplitOfSharutilsOutputDecodes)
{
    if (!havePeer(Peer::uuencode))
        GTEST_SKIP() << "sharutils is not installed";
    EncodeHarness h;
    const std::string data = randomBytes(1000, 77);
    const Lines lines = encoded(h, Writer::sharutils, data, 1).at(0).lines;
    for (std::size_t per = 9; per < lines.size(); ++per) {
        Parts parts;
        for (std::size_t at = 0; at < lines.size(); at += per) {
            char name[32];
            std::snprintf(name, sizeof name, "x%03zu", parts.size());
            parts.push_back({name, Lines(lines.begin() + static_cast<std::ptrdiff_t>(at),
                                         lines.begin() + static_cast<std::ptrdiff_t>(std::min(lines.size(), at + per)))});
        }
        const Outcome outcome = decodeBatch(h, parts);
        EXPECT_TRUE(outcome.exact) << per << " lines a part";
        EXPECT_TRUE(readFile(outcome.decoded) == data) << per << " lines a part";
    }
}

// A peer's text split as `split -b N` does, at byte counts that put the cut
// everywhere in the last lines ("end" and the line end included) and across
// the data: always the original, with nothing reported.
TEST(DamagedInput, EverySplitByBytesDecodes)
{
    if (!havePeer(Peer::uuencode) || !havePeer(Peer::python))
        GTEST_SKIP() << "sharutils or python3 is not installed";
    EncodeHarness h;
    const std::string data = randomBytes(1000, 78);
    const std::string input = h.input("f.bin", data);
    const std::string sharutils = h.dir.str() + "/sharutils.uu";
    const std::string python = h.dir.str() + "/python.uu";
    ASSERT_EQ(runPeer(Peer::uuencode, {input, "f.bin"}, sharutils), 0);
    ASSERT_EQ(runPeer(Peer::python, {h.input("encode.py", pythonEncoder), input, python}), 0);
    std::string crlf;
    for (char c : readFile(sharutils))
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const std::pair<const char*, std::string> texts[] = {
        {"sharutils", readFile(sharutils)}, {"python", readFile(python)}, {"sharutils, CR LF", crlf}};
    for (const auto& [writer, text] : texts) {
        std::vector<std::size_t> sizes;
        for (std::size_t n = 700; n + 80 < text.size(); n += 37)
            sizes.push_back(n);
        // Every place in "end" and the lines just before it, then every
        // third in the last data line.
        for (std::size_t cut = 1; cut < 80; cut += cut < 16 ? 1 : 3)
            sizes.push_back(text.size() - cut);
        for (std::size_t n : sizes) {
            Parts parts;
            for (std::size_t at = 0; at < text.size(); at += n) {
                char name[32];
                std::snprintf(name, sizeof name, "x%03zu", parts.size());
                parts.push_back({name, {}, text.substr(at, n)});
            }
            const Outcome outcome = decodeBatch(h, parts);
            EXPECT_TRUE(outcome.exact) << writer << ", " << n << " bytes a part";
            EXPECT_TRUE(readFile(outcome.decoded) == data) << writer << ", " << n << " bytes a part";
        }
    }
}

} // namespace

namespace {

// Kestal's own parts decode back at every size, also where the last part
// holds only the zero-length line, "end" and the size line.
TEST(DamagedInput, KestalsOwnPartsAtEverySize)
{
    EncodeHarness h;
    bool lastPartWithoutData = false;
    for (std::size_t size = 600; size <= 720; size += 3) {
        const std::string data(size, 'A');
        const Parts parts = encoded(h, Writer::kestal, data, 2);
        ASSERT_FALSE(parts.empty()) << size;
        lastPartWithoutData = lastPartWithoutData || parts.back().lines.front() == " ";
        const Outcome outcome = decodeBatch(h, parts);
        EXPECT_TRUE(outcome.exact) << size;
        EXPECT_TRUE(readFile(outcome.decoded) == data) << size;
    }
    EXPECT_TRUE(lastPartWithoutData) << "some size must leave the last part only the zero-length line";
}

} // namespace

namespace {

// Parts named as split tools, users and mail programs name them: split's
// letters (xaa, xab, ...), numbers in either letter case (FILE.001,
// file.002), the numbers of mails in a row or far apart (which count no
// parts). Data that repeats (zeros, a short pattern) starts many parts with
// the same line and makes parts alike whole. Intact parts decode exact with
// no report; a part left out where the names count parts, or a part saved
// twice under another name, is reported with the sources kept. Parts of
// mails: the last data line at the end of one part, its "end" in the next.
enum class Naming { letters, mixedCase, mailsInARow, mailsFarApart };
enum class Damage { none, middlePartLeftOut, middlePartSavedTwice };

std::string partName(Naming naming, std::size_t k)
{
    switch (naming) {
    case Naming::letters:
        return std::string("x") + static_cast<char>('a' + k / 26) + static_cast<char>('a' + k % 26);
    case Naming::mixedCase: {
        char name[32];
        std::snprintf(name, sizeof name, k % 2 == 0 ? "FILE.%03zu" : "file.%03zu", k + 1);
        return name;
    }
    case Naming::mailsInARow:
        return "msg" + std::to_string(18376 + k) + ".eml";
    case Naming::mailsFarApart:
        return "msg" + std::to_string(18376 + 11662 * k) + ".eml";
    }
    return {};
}

TEST(DamagedInput, PartsNamedAsSplitToolsAndMailersNameThem)
{
    const std::pair<const char*, std::string> contents[] = {
        {"zeros", std::string(2000, '\0')},
        {"a pattern", [] {
             std::string pattern;
             while (pattern.size() < 2500)
                 pattern += "pattern";
             return pattern;
         }()},
        {"random", randomBytes(2200, 91)},
        // Parts that start alike and differ further on.
        {"zeros, then random", std::string(1000, '\0') + randomBytes(1200, 92)},
    };
    EncodeHarness h;
    for (const Writer writer : {Writer::sharutils, Writer::python, Writer::kestal}) {
        if (writerMissing(writer))
            continue;
        for (const auto& [kind, data] : contents) {
            const Lines lines = encoded(h, writer, data, 1).at(0).lines;
            // Parts of whole lines, and splits that leave the last part
            // fewer than eight lines, the last data line at the end of the
            // part before it or in it.
            for (const std::size_t per : {std::size_t{16}, lines.size() - 3, lines.size() - 2}) {
                for (const Naming naming :
                     {Naming::letters, Naming::mixedCase, Naming::mailsInARow, Naming::mailsFarApart}) {
                    for (const Damage damage : {Damage::none, Damage::middlePartLeftOut, Damage::middlePartSavedTwice}) {
                        Parts parts;
                        for (std::size_t at = 0; at < lines.size(); at += per) {
                            parts.push_back({partName(naming, parts.size()),
                                             Lines(lines.begin() + static_cast<std::ptrdiff_t>(at),
                                                   lines.begin() + static_cast<std::ptrdiff_t>(
                                                       std::min(lines.size(), at + per)))});
                        }
                        if (naming == Naming::mailsInARow || naming == Naming::mailsFarApart) {
                            for (Part& part : parts)
                                wrapInMail(part);
                        }
                        // Names far apart tell nothing of a part left out.
                        if ((damage != Damage::none && parts.size() < 3)
                            || (damage == Damage::middlePartLeftOut && naming == Naming::mailsFarApart))
                            continue;
                        if (damage == Damage::middlePartLeftOut)
                            parts.erase(parts.begin() + 1);
                        if (damage == Damage::middlePartSavedTwice)
                            parts.push_back({parts[1].name + " copy", parts[1].lines});
                        const Outcome outcome = decodeBatch(h, parts);
                        const std::string label = std::string(kind) + ", " + std::to_string(per) + " lines a part, "
                            + parts[0].name + " " + parts[1].name + ", damage " + std::to_string(int(damage))
                            + ", writer " + std::to_string(int(writer));
                        // Parts alike whole under names that count no
                        // series cannot be told from a part saved twice.
                        const bool mayLookCopied = naming == Naming::mailsFarApart
                            && (std::string(kind) == "zeros" || std::string(kind) == "a pattern");
                        if (damage == Damage::none && mayLookCopied && outcome.reported) {
                            EXPECT_TRUE(outcome.sourcesKept) << label;
                        } else if (damage == Damage::none) {
                            EXPECT_TRUE(outcome.exact) << label;
                            EXPECT_TRUE(readFile(outcome.decoded) == data) << label;
                            EXPECT_EQ(outcome.messages, 0u) << label;
                        } else {
                            EXPECT_TRUE(outcome.reported) << label;
                            EXPECT_TRUE(outcome.sourcesKept) << label;
                        }
                    }
                }
            }
        }
    }
}

} // namespace

namespace {

// The writer's text for `data` under the name `name` in its begin line.
Lines encodedAs(EncodeHarness& h, Writer writer, const std::string& data, const std::string& name)
{
    Lines lines = encoded(h, writer, data, 1).at(0).lines;
    for (std::string& line : lines) {
        if (line.rfind("begin ", 0) == 0)
            line = line.substr(0, line.rfind(' ') + 1) + name;
    }
    return lines;
}

// Two files in one text, the small one first or last, an empty one among
// them, and a begin line in the prose before a file: an output holds only
// the data of the begin line that names it, never another file's bytes.
// What is not decoded is reported, with the sources kept.
TEST(DamagedInput, TwoFilesInOneTextNeverMixTheirNamesAndData)
{
    EncodeHarness h;
    for (const Writer writer : {Writer::sharutils, Writer::python, Writer::kestal}) {
        if (writerMissing(writer))
            continue;
        for (const std::size_t small : {std::size_t{0}, std::size_t{1}, std::size_t{40}, std::size_t{45}, std::size_t{100}}) {
            const std::map<std::string, std::string> files{{"a.bin", randomBytes(small, 5 + unsigned(small))},
                                                          {"b.bin", randomBytes(3000, 6)}};
            const Lines a = encodedAs(h, writer, files.at("a.bin"), "a.bin");
            const Lines b = encodedAs(h, writer, files.at("b.bin"), "b.bin");
            struct Text {
                const char* label;
                Lines lines;
                bool exact;  // b.bin alone decodes, exact
            };
            Lines prose{"Hello,", "the file comes below; save it and run", "begin 644 a.bin", "on it.", ""};
            prose.insert(prose.end(), b.begin(), b.end());
            Lines smallFirst = a;
            smallFirst.insert(smallFirst.end(), b.begin(), b.end());
            Lines largeFirst = b;
            largeFirst.insert(largeFirst.end(), a.begin(), a.end());
            const Text texts[] = {
                {"the small file first", smallFirst, false},
                {"the large file first", largeFirst, false},
                {"a begin line in the prose before the file", prose, true},
            };
            for (const Text& text : texts) {
                const std::string label = std::string(text.label) + ", " + std::to_string(small) + " bytes, writer "
                    + std::to_string(int(writer));
                const Outcome outcome = decodeBatch(h, {{"both.txt", text.lines}});
                const std::filesystem::path outDir = std::filesystem::path(outcome.decoded).parent_path();
                std::size_t outputs = 0;
                for (const auto& entry : std::filesystem::directory_iterator(outDir)) {
                    ++outputs;
                    const std::string name = entry.path().filename().string();
                    ASSERT_TRUE(files.count(name) != 0) << label << ": " << name;
                    const std::string bytes = readFile(entry.path().string());
                    EXPECT_TRUE(files.at(name).compare(0, bytes.size(), bytes) == 0 && bytes.size() <= files.at(name).size())
                        << label << ": " << name << " holds bytes that are not its own";
                }
                if (text.exact) {
                    EXPECT_EQ(outputs, 1u) << label;
                    EXPECT_TRUE(outcome.exact) << label;
                    EXPECT_EQ(outcome.messages, 0u) << label;
                    EXPECT_TRUE(readFile((outDir / "b.bin").string()) == files.at("b.bin")) << label;
                } else {
                    EXPECT_TRUE(outcome.reported) << label;
                    EXPECT_TRUE(outcome.sourcesKept) << label;
                }
            }
        }
    }
}

} // namespace

namespace {

// A writer's whole text cut after its begin line and 1 to 7 full lines, as
// `split -l` leaves a first part: with the rest beside it, under the next
// name of a series, it decodes exact with nothing said. The first part alone,
// or beside a file of another name, is a small uuencoded fragment and is
// encoded as a plain file, as the rule of eight lines has it.
TEST(DamagedInput, AFirstPartOfFewerThanEightFullLinesDecodes)
{
    EncodeHarness h;
    for (const Writer writer : {Writer::sharutils, Writer::python, Writer::kestal}) {
        if (writerMissing(writer))
            continue;
        for (const std::size_t size : {std::size_t{400}, std::size_t{1000}, std::size_t{5000}}) {
            const std::string data = randomBytes(size, static_cast<std::uint32_t>(size) + 3);
            const Parts whole = encoded(h, writer, data, 1);
            const Lines& lines = whole.at(0).lines;
            const std::size_t start = dataStart(whole, 0);
            for (std::size_t full = 1; full <= 7; ++full) {
                const auto cut = lines.begin() + static_cast<std::ptrdiff_t>(start + full);
                const Lines first(lines.begin(), cut);
                const Lines rest(cut, lines.end());
                const std::string label = "writer " + std::to_string(int(writer)) + ", " + std::to_string(size)
                    + " bytes, " + std::to_string(full) + " full lines in the first part";
                for (const auto& [one, two] : {std::pair{"data.uu.001", "data.uu.002"}, std::pair{"xaa", "xab"}}) {
                    const Outcome outcome = decodeBatch(h, {{one, first}, {two, rest}});
                    EXPECT_TRUE(outcome.exact) << label << ", " << one;
                    EXPECT_TRUE(readFile(outcome.decoded) == data) << label << ", " << one;
                    EXPECT_EQ(outcome.messages, 0u) << label << ", " << one;
                    EXPECT_EQ(outcome.encoded, 0u) << label << ", " << one;
                }
                Outcome alone = decodeBatch(h, {{"xaa", first}});
                EXPECT_FALSE(std::filesystem::exists(alone.decoded)) << label << ", alone";
                EXPECT_EQ(alone.encoded, 1u) << label << ", alone";
                // A short rest not of the series, or a text that goes on
                // with no data: both stay plain.
                const Parts notContinued[] = {{{"xaa", first}, {"notes.txt", rest}},
                                              {{"xaa", first}, {"xab", {"Hello,", "the file comes next week."}}}};
                for (const Parts& parts : notContinued) {
                    if (size != 400 && parts[1].name == "notes.txt")
                        continue;  // the rest would be a part without its first
                    alone = decodeBatch(h, parts);
                    EXPECT_FALSE(std::filesystem::exists(alone.decoded)) << label << ", " << parts[1].name;
                    EXPECT_EQ(alone.encoded, 2u) << label << ", " << parts[1].name;
                }
            }
        }
    }
}

} // namespace
