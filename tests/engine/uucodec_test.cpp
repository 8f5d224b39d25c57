/*
 * Tests the single-line uuencode routines together with the helpers that decide how a line inside
 * an encoded run is taken: the line shape, trailing-blank trimming, joining a line cut in two, the
 * size line and the ShortRun tracker. Two local helpers wrap the encoder and decoder in fixed
 * stack buffers so each test compares plain strings. Test data comes from the harness's
 * randomBytes and uuDataLines, whose first line is the data line under test.
 */
#include "engine/uucodec.h"

#include "support/decodeharness.h"
#include "support/encodeharness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testing_support::randomBytes;
using testing_support::uuDataLines;
using testing_support::UuStyle;

namespace {

// Returns the decoded bytes even when decoding fails, since result.bytes still counts the bytes
// kept before the failure; callers that care pass ok to learn whether the whole line was accepted.
std::string decoded(std::string_view line, bool* ok = nullptr)
{
    const uucodec::LineDecoder decoder;
    unsigned char out[uucodec::maxLineOutput];
    const auto result = decoder.decodeLine(line, out);
    if (ok != nullptr)
        *ok = result.ok;
    // out holds unsigned chars, so it is viewed as char, and only result.bytes of it are used.
    return std::string(reinterpret_cast<const char*>(out), result.bytes);
}

// The buffer is zero-filled with three bytes to spare, so any bytes the encoder reads past data,
// up to three, are zeros; data longer than lineBytes + 3 would overrun it.
std::string encoded(const std::string& data)
{
    unsigned char bytes[uucodec::lineBytes + 3] = {};
    std::copy(data.begin(), data.end(), bytes);
    char line[uucodec::fullLineChars];
    // encodeLine returns the number of characters written, which sizes the string.
    return std::string(line, uucodec::encodeLine(bytes, data.size(), line));
}

TEST(UUCodec, EncodesTheKnownLines)
{
    // '#' is 32 + 3 bytes, and "Cat" splits into the 6-bit values 16, 54, 5 and 52, giving '0',
    // 'V', '%' and 'T' after adding 32.
    EXPECT_EQ(encoded("Cat"), "#0V%T");
    EXPECT_EQ(encoded(std::string(3, '\0')), "#    ") << "zero is a blank, not a backquote";
    // No bytes give only the length character for a count of zero.
    EXPECT_EQ(encoded(""), " ");
    EXPECT_EQ(encoded(std::string(45, 'x')).size(), uucodec::fullLineChars);
    // One byte still takes a whole group: the length character plus four characters.
    EXPECT_EQ(encoded("x").size(), 5u);
}

// Every line length, both zero characters, and lines that lost their
// trailing blanks decode to the bytes that were encoded, on the fast path
// for full lines and the general one for the rest.
TEST(UUCodec, RoundTripsEveryLineLength)
{
    for (std::size_t n = 0; n <= uucodec::lineBytes; ++n) {
        for (char zero : {' ', '`'}) {
            std::string data = randomBytes(n, static_cast<std::uint32_t>(n));
            // Groups are three bytes, so zeros at 0, 4 and 8 fall on the first, second and third
            // byte of groups 0, 1 and 2.
            for (std::size_t i = 0; i < n; i += 4)
                data[i] = '\0';  // zeros at the ends of groups too
            UuStyle style;
            style.zero = zero;
            const std::string line = uuDataLines(data, style).front();
            EXPECT_EQ(decoded(line), data) << n << " bytes, zero " << zero;
            std::string stripped = line;
            // Stopping at one character keeps the length character, which is itself a blank for
            // zero bytes.
            while (stripped.size() > 1 && stripped.back() == ' ')
                stripped.pop_back();
            EXPECT_EQ(decoded(stripped), data) << n << " bytes, stripped";
        }
    }
}

TEST(UUCodec, StopsAtACharacterThatIsNotACode)
{
    const std::string data = randomBytes(45, 3);
    const std::string line = uuDataLines(data).front();
    // Characters 1 to 4 form group 0, so a bad character at position p keeps (p - 1) / 4 whole
    // groups: 30 keeps 7 groups, or 21 bytes, and 60 keeps 14, or 42.
    struct Case { std::size_t at; std::size_t kept; };
    // The bytes of the whole groups before the bad one are kept, whether
    // the fast path or the general one met it.
    for (const Case c : {Case{1, 0}, Case{4, 0}, Case{5, 3}, Case{30, 21}, Case{60, 42}}) {
        std::string bad = line;
        bad[c.at] = 'a';
        bool ok = true;
        EXPECT_EQ(decoded(bad, &ok), data.substr(0, c.kept)) << c.at;
        EXPECT_FALSE(ok) << c.at;
    }
    bool ok = true;
    EXPECT_EQ(decoded("x" + line.substr(1), &ok), "") << "a length character that is not a code";
    EXPECT_FALSE(ok);
    // '#' asks for 3 bytes, or 4 characters, so the DEL after them is never looked at and the line
    // still counts as ok.
    EXPECT_EQ(decoded("#0V%T\x7F", &ok), "Cat") << "characters past the count are not read";
    EXPECT_TRUE(ok);
}

TEST(UUCodec, AllCodesAgreesWithTheTableForEveryCharacterAtEveryPlace)
{
    // Lengths around the blocks of 16 that the check takes at once, with
    // the one character that is not a code at each place in turn.
    for (std::size_t size = 0; size <= 70; ++size) {
        // 'M' is a code, so the unchanged line must pass at every size, including 0.
        const std::string codes(size, 'M');
        EXPECT_TRUE(uucodec::allCodes(codes)) << size;
        for (std::size_t at = 0; at < size; ++at) {
            for (unsigned c = 0; c < 256; ++c) {
                std::string line = codes;
                line[at] = static_cast<char>(c);
                // The expected answer comes straight from the table: a character is a code unless
                // it maps to notACode.
                const bool code = uucodec::defaultTable[c] != uucodec::notACode;
                // ASSERT stops at the first mismatch, because sizes 0 to 70 give 2485 places times
                // 256 characters, 636,160 checks in all.
                ASSERT_EQ(uucodec::allCodes(line), code) << size << " " << at << " " << c;
            }
        }
    }
}

TEST(UUCodec, SizeLine)
{
    struct Case { const char* line; bool ok; std::uint64_t size; };
    // 5000000000 needs more than 32 bits, while the 23-digit number overflows 64 bits and must
    // fail rather than wrap.
    const Case cases[] = {
        {"original file size 0 bytes", true, 0},
        {"original file size 5000000000 bytes", true, 5000000000u},
        {"original file size  bytes", false, 0},
        {"original file size 12", false, 0},
        {"original file size 99999999999999999999999 bytes", false, 0},
        {"end", false, 0},
    };
    for (const Case& c : cases) {
        std::uint64_t size = 0;
        EXPECT_EQ(uucodec::sizeLine(c.line, size), c.ok) << c.line;
        // The size is compared only when parsing succeeded, since a failed parse promises nothing
        // about it.
        if (c.ok) {
            EXPECT_EQ(size, c.size) << c.line;
        }
    }
}

TEST(UUCodec, HowALineIsTakenInsideARun)
{
    using K = uucodec::RunLine;
    // 'M' is 32 + 45, so this is a full line of 45 bytes in 60 characters.
    const std::string full = "M" + std::string(60, 'A');
    struct Case {
        std::string line;
        K kind;
        bool stripped;
    };
    // "#86" has 2 of the 4 characters that 3 bytes need, so it counts as the last line with its
    // trailing blanks stripped.
    const Case cases[] = {
        {full, K::full, false},
        {full + "M", K::full, false},             // a check character
        {"M" + std::string(20, 'A'), K::full, true},  // trailing blanks stripped
        {"#86)C", K::last, false},                // 3 bytes: "Cat"
        {"#86)CX", K::last, false},               // with a check character
        {"#86", K::last, true},
        {"#86)C" + std::string(2, 'A'), K::other, false},  // longer than any encoder writes it
        {full + "MM", K::other, false},           // quoted-printable's "=3D" for "="
        {"M" + std::string(30, 'A') + "=3D" + std::string(29, 'A'), K::other, false},
        {"-- ", K::last, true},                   // a signature line looks like stripped data
        {"Hello there", K::other, false},         // lowercase letters are no code
        {"", K::blank, false},
        {" ", K::blank, false},
        {"`", K::blank, false},
        {" \t ", K::blank, false},
        {" A", K::other, false},                  // zero bytes, and yet characters
        {"end", K::end, false},
        {"end of text", K::end, false},
        {"begin 644 x", K::other, false},
        {"table", K::other, false},
        {"N" + std::string(60, 'A'), K::other, false},  // 46 bytes: no encoder writes that
    };
    for (const Case& c : cases) {
        const uucodec::RunLineShape shape = uucodec::shapeOf(c.line);
        EXPECT_EQ(shape.kind, c.kind) << '"' << c.line << '"';
        EXPECT_EQ(shape.stripped, c.stripped) << '"' << c.line << '"';
    }
    // isCleanFullLine accepts a full line with or without its trailing blanks, but not a header or
    // a line two characters too long.
    EXPECT_TRUE(uucodec::isCleanFullLine(full));
    EXPECT_TRUE(uucodec::isCleanFullLine("M" + std::string(20, 'A')));
    EXPECT_FALSE(uucodec::isCleanFullLine("MIME-Version: 1.0"));
    EXPECT_FALSE(uucodec::isCleanFullLine(full + "MM"));
}

TEST(UUCodec, BlanksAndTabsAppendedToALineAreNotItsCharacters)
{
    // The final blank lies within the count the length character asks for, so it is data and must
    // survive trimming.
    const std::string full = "M" + std::string(59, 'A') + " ";  // ends in an encoded zero
    const std::string stripped = "M" + std::string(50, 'A');
    struct Case { std::string line; std::string chars; };
    // Blanks within the character count are kept, and blanks past it are dropped; a tab anywhere
    // in the trailing run shows the whole run was appended, so it is dropped too.
    const Case cases[] = {
        {full, full},
        {full + "   ", full},
        {full + "\t", full},
        {full + "X \t ", full + "X"},   // a check character stays
        {stripped + "\t", stripped},
        {stripped + "  ", stripped + "  "},  // may be encoded zeros
        {stripped + "  \t", stripped},       // a tab shows they were appended
        {"#86)C   ", "#86)C"},
        {"`\t", "`"},
        {" \t", " "},
        {"\t", ""},
        {"end  ", "end"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(uucodec::withoutTrailingBlanks(c.line), c.chars) << '"' << c.line << '"';
}

TEST(UUCodec, ALineCutInTwoJoinsWhereThePiecesMakeOneLine)
{
    // 45 bytes make a 61-character full line; 20 bytes make 7 groups, or a 29-character last line.
    const std::string full = uuDataLines(randomBytes(45, 3)).front();
    const std::string last = uuDataLines(randomBytes(20, 4)).front();
    struct Case { const char* label; std::string piece; std::string next; bool joins; };
    const Case cases[] = {
        {"inside a full line", full.substr(0, 30), full.substr(30), true},
        {"after the length character", "M", full.substr(1), true},
        {"before the last character", full.substr(0, 60), full.substr(60), true},
        {"inside the last line", last.substr(0, 5), last.substr(5), true},
        {"inside end", "en", "d", true},
        {"inside end, the rest with trailing blanks", "e", "nd  ", true},
        {"a whole end line before the next part's begin line", "end", "begin 644 x", false},
        {"a stripped line before a full one", full.substr(0, 40), full, false},
        {"text before data", "Regards", full, false},
        {"a piece and too much", full.substr(0, 30), full.substr(30) + "XY", false},
        {"a piece and too little", full.substr(0, 30), full.substr(30, 20), false},
        {"a begin line", "begin 644 ", "x", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(uucodec::joinsCutLine(c.piece, c.next), c.joins) << c.label;
}

TEST(UUCodec, ShortRunShapes)
{
    using Rule = uucodec::ShortRun::Rule;
    const std::string full = uuDataLines(randomBytes(45, 1)).front();
    const std::string partial = uuDataLines(randomBytes(20, 2)).front();
    // The 19 zero bytes encode as trailing blanks, so stripping leaves a line shorter than its
    // count asks for.
    std::string stripped = uuDataLines(std::string("A") + std::string(19, '\0')).front();
    // The loop cannot empty the line: its length character, 32 + 20, is '4', not a blank.
    while (stripped.back() == ' ')
        stripped.pop_back();
    // startLine: the line the run begins on, when it closes.
    struct Case { const char* label; std::vector<std::string> lines; bool strict; bool lenient; int startLine; };
    const Case cases[] = {
        {"full, short, end", {"header", full, partial, "end"}, true, true, 1},
        {"zero-length line alone", {" ", "end"}, false, true, 0},
        {"empty line alone", {"", "end"}, false, true, 0},
        {"stripped blanks", {full, stripped, "end"}, false, true, 0},
        {"a short line before a full one starts over", {partial, full, "end"}, true, true, 1},
        {"text that starts like a line", {"#TODO", "end"}, true, true, 0},
        {"not codes", {"hello world", "end"}, false, false, 0},
        {"no end", {full, partial}, false, false, 0},
    };
    for (const Case& c : cases) {
        for (Rule rule : {Rule::strict, Rule::lenient}) {
            // A fresh ShortRun is used per case and rule, since it keeps state between calls to
            // next.
            uucodec::ShortRun run(rule);
            bool closed = false;
            std::vector<std::int64_t> offsets;
            std::int64_t offset = 0;
            for (const std::string& line : c.lines) {
                offsets.push_back(offset);
                // next gets each line with the offset where it starts, and its last answer says
                // whether the run closed on the final line.
                closed = run.next(line, offset);
                // The extra 1 stands for the newline that ended each line, so offsets match
                // positions in the text.
                offset += static_cast<std::int64_t>(line.size()) + 1;
            }
            EXPECT_EQ(closed, rule == Rule::strict ? c.strict : c.lenient) << c.label;
            if (closed) {
                // startLine indexes the recorded offsets: after "header" the run starts at 7, and
                // when a short line is followed by a full one it starts over at the full line, at
                // 29 + 1 = 30.
                EXPECT_EQ(run.start(), offsets[static_cast<std::size_t>(c.startLine)]) << c.label;
            }
        }
    }
}

} // namespace
