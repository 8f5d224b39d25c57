#include "engine/linedecode.h"

#include "engine/groupdecoder.h"
#include "engine/outputfile.h"
#include "engine/uucodec.h"
#include "support/decodeharness.h"
#include "support/fixtures.h"
#include "support/testdata.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

using testing_support::joinLines;
using testing_support::randomBytes;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::uuDataLines;
using testing_support::UuStyle;
namespace linedecode = uucodec::linedecode;
using linedecode::Form;

namespace uucodec::linedecode {
void PrintTo(Form form, std::ostream* os) { *os << nameOf(form); }
}

namespace {

constexpr std::size_t chars = uucodec::fullLineChars - 1;  // after the "M"
constexpr std::size_t bytes = uucodec::lineBytes;

struct Decoded {
    unsigned found = 0;
    std::array<unsigned char, bytes> out{};
};

// What the general decoder, group by group through the table, makes of the
// characters: the answer every form must give.
Decoded reference(const char* in)
{
    const uucodec::LineDecoder general;
    Decoded d;
    for (std::size_t g = 0; g < bytes / 3; ++g) {
        if (!general.DecodeChars(in + 4 * g, d.out.data() + 3 * g))
            d.found |= linedecode::foundNotACode;
    }
    if (std::memchr(in, '`', chars) != nullptr)
        d.found |= linedecode::foundBackquote;
    return d;
}

Decoded with(linedecode::FullLineFunction decode, const char* in)
{
    Decoded d;
    d.found = decode(in, d.out.data());
    return d;
}

// The 60 characters of a full line for 45 random bytes, zero written as
// `zero`.
std::string lineChars(std::uint32_t seed, char zero = ' ')
{
    const std::string data = randomBytes(bytes, seed);
    char line[uucodec::fullLineChars];
    uucodec::encodeLine(reinterpret_cast<const unsigned char*>(data.data()), bytes, line);
    std::string text(line + 1, chars);
    for (char& c : text) {
        if (c == ' ')
            c = zero;
    }
    return text;
}

// Each test runs once per form; a form this processor lacks is skipped.
class LineDecodeTest : public ::testing::TestWithParam<Form> {
protected:
    void SetUp() override
    {
        const linedecode::Implementation* form = linedecode::implementationOf(GetParam());
        if (form == nullptr)
            GTEST_SKIP() << linedecode::nameOf(GetParam()) << " is not supported here";
        decode = form->line;
        four = form->four;
        scalar = linedecode::functionOf(Form::scalar);
    }

    // Agrees with the reference and with the scalar form: the flags always,
    // the bytes when every character is a code.
    void expectAgrees(const char* in, const std::string& what) const
    {
        const Decoded expected = reference(in);
        for (const auto& d : {with(decode, in), with(scalar, in)}) {
            ASSERT_EQ(d.found, expected.found) << what;
            if ((expected.found & linedecode::foundNotACode) == 0) {
                ASSERT_EQ(d.out, expected.out) << what;
            }
        }
    }

    linedecode::FullLineFunction decode = nullptr;
    linedecode::FourLinesFunction four = nullptr;
    linedecode::FullLineFunction scalar = nullptr;
};

TEST_P(LineDecodeTest, DecodesWhatTheEncoderWrote)
{
    for (std::uint32_t seed = 0; seed < 200; ++seed) {
        const std::string data = randomBytes(bytes, seed);
        for (char zero : {' ', '`'}) {
            const std::string in = lineChars(seed, zero);
            const Decoded d = with(decode, in.data());
            EXPECT_EQ(std::string(d.out.begin(), d.out.end()), data) << seed;
            const bool backquote = zero == '`' && in.find('`') != std::string::npos;
            EXPECT_EQ(d.found, backquote ? linedecode::foundBackquote : linedecode::foundNothing) << seed;
        }
    }
}

// The characters start at every offset of a buffer and the bytes go to
// every offset of another; nothing outside the 45 bytes is written.
TEST_P(LineDecodeTest, EveryAlignmentOfInputAndOutput)
{
    std::vector<char> in(64 + chars);
    std::vector<unsigned char> out(64 + bytes + 64);
    for (std::size_t offset = 0; offset < 64; ++offset) {
        const std::string line = lineChars(static_cast<std::uint32_t>(offset), offset % 2 ? '`' : ' ');
        std::fill(in.begin(), in.end(), 'a');
        std::copy(line.begin(), line.end(), in.begin() + static_cast<std::ptrdiff_t>(offset));
        std::fill(out.begin(), out.end(), 0xA5);
        unsigned char* at = out.data() + offset;
        const unsigned found = decode(in.data() + offset, at);
        const Decoded expected = reference(line.data());
        EXPECT_EQ(found, expected.found) << offset;
        EXPECT_EQ(0, std::memcmp(at, expected.out.data(), bytes)) << offset;
        for (std::size_t i = 0; i < out.size(); ++i) {
            if (i < offset || i >= offset + bytes) {
                ASSERT_EQ(out[i], 0xA5) << "written outside the line's bytes at " << i << ", offset " << offset;
            }
        }
    }
}

// Characters and bytes right against pages that may not be touched: a form
// that reads or writes one byte too many faults.
TEST_P(LineDecodeTest, StaysWithinItsCharactersAndBytes)
{
    // Two usable pages, each between pages that may not be touched.
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    void* map = ::mmap(nullptr, 5 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    auto* base = static_cast<char*>(map);
    for (std::size_t guard : {0, 2, 4})
        ASSERT_EQ(::mprotect(base + guard * page, page, PROT_NONE), 0);
    char* const start[2] = {base + page, base + 3 * page};
    char* const end[2] = {base + 2 * page, base + 4 * page};
    const std::string line = lineChars(7);
    const Decoded expected = reference(line.data());
    struct Place { char* in; char* out; };
    for (const Place p : {Place{start[0], end[1] - bytes}, Place{end[0] - chars, start[1]}}) {
        std::memcpy(p.in, line.data(), chars);
        EXPECT_EQ(decode(p.in, reinterpret_cast<unsigned char*>(p.out)), 0u);
        EXPECT_EQ(0, std::memcmp(p.out, expected.out.data(), bytes));
    }
    // Four lines, the first at the start of a page and the last at its end,
    // their bytes at the end of the other page and then at its start.
    const char* lines[4] = {start[0], start[0] + chars, start[0] + 2 * chars, end[0] - chars};
    for (const char* in : lines)
        std::memcpy(const_cast<char*>(in), line.data(), chars);
    for (char* at : {end[1] - 4 * bytes, start[1]}) {
        auto* out = reinterpret_cast<unsigned char*>(at);
        EXPECT_EQ(four(lines, out), 0u);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(0, std::memcmp(out + k * bytes, expected.out.data(), bytes)) << k;
    }
    ::munmap(map, 5 * page);
}

// Four lines at once give what four single lines give, at unrelated
// alignments, with a character that is not a code or a backquote in any of
// them, and write nothing outside their 180 bytes.
TEST_P(LineDecodeTest, FourLinesAsOneLineEach)
{
    std::vector<char> in(4 * (64 + chars));
    std::vector<unsigned char> out(8 + 4 * bytes + 8);
    struct Change { int line; std::size_t at; char c; };
    const Change changes[] = {{-1, 0, 0}, {0, 0, 'a'}, {1, 59, '\n'}, {2, 31, '\x80'}, {3, 59, '~'},
                              {3, 0, '`'}, {1, 33, '`'}, {2, 17, '\0'}};
    for (std::uint32_t seed = 0; seed < 64; ++seed) {
        for (const Change& change : changes) {
            const char* lines[4];
            for (int k = 0; k < 4; ++k) {
                char* at = in.data() + k * (64 + chars) + (seed * 7 + static_cast<unsigned>(k) * 13) % 64;
                const std::string line = lineChars(seed * 4 + static_cast<unsigned>(k));
                std::copy(line.begin(), line.end(), at);
                if (change.line == k)
                    at[change.at] = change.c;
                lines[k] = at;
            }
            std::fill(out.begin(), out.end(), 0xA5);
            const unsigned found = four(lines, out.data() + 8);
            unsigned expected = 0;
            for (int k = 0; k < 4; ++k) {
                const Decoded one = reference(lines[k]);
                expected |= one.found;
                if ((one.found & linedecode::foundNotACode) == 0) {
                    EXPECT_EQ(0, std::memcmp(out.data() + 8 + k * bytes, one.out.data(), bytes)) << seed << " line " << k;
                }
            }
            ASSERT_EQ(found, expected) << seed << ", line " << change.line << " at " << change.at;
            for (std::size_t i = 0; i < 8; ++i) {
                ASSERT_EQ(out[i], 0xA5);
                ASSERT_EQ(out[8 + 4 * bytes + i], 0xA5);
            }
        }
    }
}

TEST_P(LineDecodeTest, EveryCodeAtEveryPosition)
{
    const std::string line = lineChars(11);
    for (std::size_t pos = 0; pos < chars; ++pos) {
        for (int c = 32; c <= 96; ++c) {
            std::string in = line;
            in[pos] = static_cast<char>(c);
            expectAgrees(in.data(), "code " + std::to_string(c) + " at " + std::to_string(pos));
        }
    }
}

// Control characters and the line ends, lowercase and the rest of ASCII,
// and bytes with the high bit (among them the codes plus 128).
TEST_P(LineDecodeTest, EveryOtherCharacterAtEveryPositionIsNotACode)
{
    const std::string line = lineChars(13, '`');
    for (std::size_t pos = 0; pos < chars; ++pos) {
        for (int c = 0; c < 256; ++c) {
            if (c >= 32 && c <= 96)
                continue;
            std::string in = line;
            in[pos] = static_cast<char>(c);
            unsigned char out[bytes];
            ASSERT_NE(decode(in.data(), out) & linedecode::foundNotACode, 0u) << c << " at " << pos;
            expectAgrees(in.data(), "byte " + std::to_string(c) + " at " + std::to_string(pos));
        }
    }
    for (char fill : {'\0', '\n', '\xFF', 'a'}) {
        const std::string in(chars, fill);
        expectAgrees(in.data(), "a line of " + std::to_string(static_cast<unsigned char>(fill)));
    }
}

// The whole decoder with the form in force: both line ends and both zero
// characters, a bad character deep inside a long run, and the lines that
// tell whether the text kept its trailing blanks.
class FormInForce {
public:
    explicit FormInForce(Form form) : before_(linedecode::activeForm()), ok_(linedecode::useForm(form)) {}
    ~FormInForce() { linedecode::useForm(before_); }
    bool ok() const { return ok_; }

private:
    Form before_;
    bool ok_;
};

struct PartResult {
    GroupDecoder::Outcome outcome;
    std::string output;
};

PartResult decodePart(const TempDir& dir, const std::string& text)
{
    const std::string path = dir.write("part.uue", text);
    OutputFile output;
    EXPECT_EQ(output.open(dir.str() + "/out"), OutputFile::OpenResult::opened);
    GroupDecoder decoder;
    GroupDecoder::Events events;
    const auto outcome = decoder.decodeParts(UUDecodeGroup::PartSet{path}, output, events);
    output.close();
    return {outcome, readFile(dir.str() + "/out")};
}

std::string wrapped(const std::vector<std::string>& lines, const std::string& lineEnd)
{
    return "begin 644 x\n" + joinLines(lines, lineEnd) + lineEnd + "end" + lineEnd;
}

TEST_P(LineDecodeTest, WholeDecodeWithTheForm)
{
    const FormInForce form(GetParam());
    ASSERT_TRUE(form.ok());
    testing_support::LanguageFixture language;
    TempDir dir;
    const std::string data = randomBytes(45 * 203 + 17, 5);
    for (const char* lineEnd : {"\n", "\r\n"}) {
        for (char zero : {' ', '`'}) {
            UuStyle style;
            style.zero = zero;
            std::vector<std::string> lines = uuDataLines(data, style);
            const PartResult whole = decodePart(dir, wrapped(lines, lineEnd));
            EXPECT_EQ(whole.outcome, GroupDecoder::Outcome::complete);
            EXPECT_TRUE(whole.output == data) << "zero " << zero << ", line end " << (lineEnd[1] ? "CR LF" : "LF");

            lines[150][33] = 'a';
            const PartResult bad = decodePart(dir, wrapped(lines, lineEnd));
            EXPECT_EQ(bad.outcome, GroupDecoder::Outcome::failed);
            EXPECT_TRUE(bad.output.substr(0, 150 * 45 + 24) == data.substr(0, 150 * 45 + 24))
                << "the bytes before the bad group are written";
        }
    }
}

// Lines that end in zero lose their trailing blanks to some mailers; once a
// line shows that the text kept them (it ends in a blank, or it writes zero
// as a backquote), a line short of its length is text, not stripped data.
TEST_P(LineDecodeTest, FullLinesTellWhetherBlanksWereKept)
{
    const FormInForce form(GetParam());
    ASSERT_TRUE(form.ok());
    testing_support::LanguageFixture language;
    TempDir dir;
    // Full lines without a single zero, so that only the line changed
    // below can show anything; line 0 goes the general way, line 9 is
    // among the lines decoded four at a time.
    const std::string values = randomBytes(24 * chars, 9);
    std::vector<std::string> plain;
    for (std::size_t k = 0; k < 24; ++k) {
        std::string line = "M";
        for (std::size_t i = 0; i < chars; ++i)
            line += static_cast<char>(33 + static_cast<unsigned char>(values[k * chars + i]) % 63);
        plain.push_back(line);
    }
    struct Case {
        const char* label;
        std::size_t at;  // the character of line 9 that is a zero, or none
        char zero;
        bool kept;
    };
    const Case cases[] = {
        {"no line shows its blanks", 0, ' ', false},
        {"a line ends in a blank", chars, ' ', true},
        {"a backquote inside a line", 30, '`', true},
        {"a backquote last in a line", chars, '`', true},
        {"a blank inside a line", 30, ' ', false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines = plain;
        if (c.at != 0)
            lines[9][c.at] = c.zero;
        // Line 18 ends in two zeros and has lost their characters.
        lines[18][chars - 1] = lines[18][chars] = c.zero;
        std::string expected;
        const uucodec::LineDecoder general;
        for (const std::string& line : lines) {
            unsigned char out[uucodec::maxLineOutput];
            expected.append(reinterpret_cast<const char*>(out), general.decodeLine(line, out).bytes);
        }
        lines[18].resize(chars - 1);
        const PartResult result = decodePart(dir, wrapped(lines, "\r\n"));
        EXPECT_EQ(result.output == expected, !c.kept) << c.label;
    }
}

// The form's name without what a test name may not hold ("SSE4.1", "AVX-512").
std::string testName(const ::testing::TestParamInfo<Form>& info)
{
    std::string name = linedecode::nameOf(info.param);
    std::erase(name, '.');
    std::erase(name, '-');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Forms, LineDecodeTest, ::testing::Values(Form::scalar, Form::sse41, Form::avx2, Form::avx512),
                         testName);

// A table other than the default one cannot take the vector forms, which
// compute the default mapping; its full lines go group by group.
TEST(LineDecode, AnotherTableDecodesFullLinesThroughTheTable)
{
    uucodec::DecodeTable table = uucodec::defaultTable;
    table['~'] = 0;
    const uucodec::LineDecoder decoder(table);
    const uucodec::LineDecoder standard;
    std::string line = "M" + lineChars(21, '`');
    line[1] = line[30] = '~';
    unsigned char out[uucodec::maxLineOutput];
    const auto result = decoder.decodeLine(line, out);
    EXPECT_TRUE(result.ok);
    std::replace(line.begin(), line.end(), '~', ' ');
    unsigned char expected[uucodec::maxLineOutput];
    ASSERT_EQ(standard.decodeLine(line, expected).bytes, bytes);
    EXPECT_EQ(0, std::memcmp(out, expected, bytes));
    line[7] = '~';
    EXPECT_NE(standard.decodeFullLine(line.data() + 1, out) & linedecode::foundNotACode, 0u);
}

TEST(LineDecode, ChoosesTheBestFormTheProcessorHas)
{
    const Form best = linedecode::bestForm();
    EXPECT_TRUE(linedecode::supported(best));
    EXPECT_TRUE(linedecode::supported(Form::scalar));
    if (linedecode::supported(Form::avx512)) {
        EXPECT_EQ(best, Form::avx512);
    } else if (linedecode::supported(Form::avx2)) {
        EXPECT_EQ(best, Form::avx2);
    }
    unsigned char out[bytes];
    linedecode::decodeFullLine(lineChars(1).data(), out);
    EXPECT_EQ(linedecode::activeForm(), best);
}

} // namespace
