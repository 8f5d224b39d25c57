// What Kestal writes must decode byte for byte with the common decoders:
// sharutils uudecode, and Python's binascii fed one line at a time.
#include "engine/processfiles.h"
#include "support/decodeharness.h"
#include "support/encodeharness.h"
#include "support/peers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

using testing_support::DecodeHarness;
using testing_support::EncodeHarness;
using testing_support::havePeer;
using testing_support::Peer;
using testing_support::randomBytes;
using testing_support::runPeer;
using testing_support::readFile;

namespace {

// Decodes the data lines between "begin" and "end" with binascii.a2b_uu,
// each line given as written (CR LF included).
const char* pythonDecoder = R"(
import binascii, sys
out = bytearray()
inside = False
for line in open(sys.argv[1], 'rb'):
    if line.startswith(b'begin '):
        inside = True
    elif inside and line.startswith(b'end'):
        break
    elif inside:
        out += binascii.a2b_uu(line)
open(sys.argv[2], 'wb').write(out)
)";

class EncodeInteropTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(EncodeInteropTest, DecodesWithSharutilsAndPython)
{
    EncodeHarness h;
    h.profile->SetMultiPartOutput(0);
    const std::string data = randomBytes(GetParam(), static_cast<std::uint32_t>(GetParam()));
    ASSERT_TRUE(h.Encode(h.input("data.bin", data)).finished);
    const std::string encoded = h.out("data.000");
    ASSERT_TRUE(std::filesystem::exists(encoded));

    if (havePeer(Peer::uudecode)) {
        const std::string decoded = h.dir.str() + "/sharutils.bin";
        ASSERT_EQ(runPeer(Peer::uudecode, {"-o", decoded, encoded}), 0);
        EXPECT_TRUE(readFile(decoded) == data) << "sharutils, " << data.size() << " bytes";
    }
    if (havePeer(Peer::python)) {
        const std::string script = h.dir.write("decode.py", pythonDecoder);
        const std::string decoded = h.dir.str() + "/python.bin";
        ASSERT_EQ(runPeer(Peer::python, {script, encoded, decoded}), 0);
        EXPECT_TRUE(readFile(decoded) == data) << "python, " << data.size() << " bytes";
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, EncodeInteropTest,
                         ::testing::Values(0, 1, 2, 3, 44, 45, 46, 89, 90, 91, 3 * 1024 * 1024 + 5),
                         ::testing::PrintToStringParamName());

// Kestal's parts, joined as a user joins them with `cat`, with the CR LF it
// writes or turned to LF, decode with both peers.
TEST(EncodeInterop, SplitPartsConcatenateForSharutilsAndPython)
{
    EncodeHarness h;
    const std::string data = randomBytes(200 * 1024 + 3, 77);
    ASSERT_TRUE(h.Encode(h.input("split.bin", data)).finished);
    const auto parts = h.host.createdFiles();
    ASSERT_GT(parts.size(), 2u);
    std::string joined;
    for (const auto& part : parts)
        joined += readFile(part);
    std::string lf;
    for (const char c : joined) {
        if (c != '\r')
            lf += c;
    }
    const std::string script = h.dir.write("decode.py", pythonDecoder);
    for (const auto& [ending, text] : {std::pair<std::string, std::string>{"CR LF", joined}, {"LF", lf}}) {
        const std::string all = h.dir.write("all.uue", text);
        if (havePeer(Peer::uudecode)) {
            const std::string decoded = h.dir.str() + "/sharutils.out";
            ASSERT_EQ(runPeer(Peer::uudecode, {"-o", decoded, all}), 0) << ending;
            EXPECT_TRUE(readFile(decoded) == data) << "sharutils, " << ending;
        }
        if (havePeer(Peer::python)) {
            const std::string decoded = h.dir.str() + "/python.out";
            ASSERT_EQ(runPeer(Peer::python, {script, all, decoded}), 0) << ending;
            EXPECT_TRUE(readFile(decoded) == data) << "python, " << ending;
        }
    }
}

} // namespace

namespace {

// A line feed (or any control character) in the input's name would break the
// begin line in two; it is written as "_", so the text keeps one begin line
// and every decoder restores the data under a name without it.
TEST(EncodeInterop, ANameWithALineFeedKeepsTheBeginLineWholeAndDecodesToASafeName)
{
    EncodeHarness h;
    h.profile->SetMultiPartOutput(0);
    const std::string data = randomBytes(45 * 20 + 7, 61);
    ASSERT_TRUE(h.Encode(h.input("two\nlines\r\x01\x7f.txt", data)).finished);
    const auto created = h.host.createdFiles();
    ASSERT_EQ(created.size(), 1u);
    const std::string encoded = created.front();

    const std::string text = readFile(encoded);
    const std::size_t begin = text.find("begin ");
    ASSERT_NE(begin, std::string::npos);
    const std::size_t lineEnd = text.find("\r\n", begin);
    EXPECT_EQ(text.substr(begin, lineEnd - begin), "begin 644 two_lines___.txt");
    EXPECT_EQ(text.at(lineEnd + 2), 'M') << "the data follows the begin line at once";

    // Kestal's own decoder names its output after the begin line.
    DecodeHarness d;
    {
        ProcessFiles batch({encoded}, d.host.get(), nullptr, d.host->jobs.aUUDecodeSet, d.host->jobs.aUUEncodeList);
    }
    ASSERT_TRUE(d.host->waitForJobs(std::chrono::minutes(1)));
    EXPECT_TRUE(readFile(d.out("two_lines___.txt")) == data);
    EXPECT_TRUE(d.boxes.shown().empty());

    if (havePeer(Peer::uudecode)) {
        const std::string decoded = h.dir.str() + "/sharutils.bin";
        ASSERT_EQ(runPeer(Peer::uudecode, {"-o", decoded, encoded}), 0);
        EXPECT_TRUE(readFile(decoded) == data);
    }
}

} // namespace
