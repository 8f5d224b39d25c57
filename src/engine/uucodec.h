#pragma once

#include "engine/linedecode.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// The uuencoded line format as plain functions and small classes: no state
// beyond what the caller hands in, no threads, no texts. The jobs, the
// classification, the fuzzers and the benchmarks all go through these.
namespace uucodec {

// Input bytes a data line carries at most, and the characters of such a
// line before its line end.
constexpr std::size_t lineBytes = 45;
constexpr std::size_t fullLineChars = 1 + 4 * (lineBytes / 3);
// Bytes one decoded line can give: a length character of value 63 asks for
// 21 groups.
constexpr std::size_t maxLineOutput = 63;

// ---------------------------------------------------------------------------
// Encoding.

// Three bytes to four characters, each 6-bit value plus 32. Zero maps to a
// space, never to the backquote some encoders use. The encode job's
// EncodeTriplet is this one.
inline void EncodeTriplet(const unsigned char* in, char* out)
{
    out[0] = static_cast<char>((in[0] >> 2) + 32);
    out[1] = static_cast<char>((((in[0] & 3) << 4) | (in[1] >> 4)) + 32);
    out[2] = static_cast<char>((((in[1] & 15) << 2) | (in[2] >> 6)) + 32);
    out[3] = static_cast<char>((in[2] & 63) + 32);
}

// One data line for n (0..45) bytes, without its line end; `data` must hold
// n rounded up to a multiple of 3 (the one or two bytes beyond the data go
// into the last group, and readers ignore them). Returns the line's length.
std::size_t encodeLine(const unsigned char* data, std::size_t n, char* line);

// ---------------------------------------------------------------------------
// Lines as read.

// The 6-bit value of each character: blank to "_" are 0 to 63, and the
// backquote is 0 as well (sharutils writes it for zero so that mailers do not
// strip trailing blanks). notACode marks every other character.
using DecodeTable = std::array<unsigned char, 256>;
constexpr unsigned char notACode = 0xFF;

constexpr DecodeTable makeDefaultTable()
{
    DecodeTable table{};
    for (auto& entry : table)
        entry = notACode;
    for (unsigned c = 32; c <= 95; ++c)
        table[c] = static_cast<unsigned char>(c - 32);
    table['`'] = 0;
    return table;
}

inline constexpr DecodeTable defaultTable = makeDefaultTable();

// Whether every character of `text` is a code of the default table.
bool allCodes(std::string_view text);

inline bool isDataLine(std::string_view line) { return !line.empty() && line[0] == 'M'; }
inline bool isEndLine(std::string_view line) { return line.substr(0, 3) == "end"; }
inline bool isTableLine(std::string_view line) { return line.substr(0, 5) == "table"; }
inline bool isBeginLine(std::string_view line) { return line.substr(0, 6) == "begin "; }

// The byte count a line's length character gives (a blank for an empty
// line); notACode when it is not a code.
inline unsigned countOf(std::string_view line, const DecodeTable& table = defaultTable)
{
    return table[line.empty() ? static_cast<unsigned char>(' ') : static_cast<unsigned char>(line[0])];
}

// Characters a line of `count` bytes has before its line end.
constexpr std::size_t lineLengthFor(unsigned count) { return 1 + 4 * ((count + 2) / 3); }

// The size a trailer line "original file size N bytes" gives; false for any
// other line.
bool sizeLine(std::string_view line, std::uint64_t& size);

// Decodes data lines with a table of 6-bit values. Full lines of the default
// shape take a fast path, vectorised where the processor allows.
class LineDecoder {
public:
    struct Result {
        std::size_t bytes = 0;  // bytes written to the output
        bool ok = true;         // false at a character that is not a code
    };

    explicit LineDecoder(const DecodeTable& table = defaultTable);

    const DecodeTable& table() const { return table_; }

    // Four characters to three bytes; false (and three blanks) when one of
    // them is not a code.
    bool DecodeChars(const char* in, unsigned char* out) const;

    // One data line into `out`, which has room for maxLineOutput bytes. A
    // line shorter than its length character asks for is read as if its
    // trailing blanks had been stripped. At a character that is not a code,
    // `ok` is false and `bytes` counts the whole groups before it; a length
    // character that is not a code writes nothing.
    Result decodeLine(std::string_view line, unsigned char* out) const;

    // The 60 characters after an "M" into 45 bytes; the result is a set of
    // linedecode::Found flags, and with foundNotACode among them the bytes
    // are not to be used. The default table goes through the vector forms.
    unsigned decodeFullLine(const char* chars, unsigned char* out) const
    {
        return defaultShape_ ? linedecode::decodeFullLine(chars, out) : decodeFullLineSlowly(chars, out);
    }

    // Four full lines, the characters after line k's "M" at lines[k], into
    // 180 bytes (line k's at out + 45 k); the flags of the four together.
    unsigned decodeFourLines(const char* const* lines, unsigned char* out) const
    {
        if (defaultShape_)
            return linedecode::decodeFourLines(lines, out);
        unsigned found = 0;
        for (int k = 0; k < 4; ++k)
            found |= decodeFullLineSlowly(lines[k], out + k * lineBytes);
        return found;
    }

private:
    Result decodeLineSlowly(std::string_view line, unsigned count, unsigned char* out) const;
    unsigned decodeFullLineSlowly(const char* chars, unsigned char* out) const;

    DecodeTable table_;
    // The table is the default one, which the full-line decoder assumes.
    bool defaultShape_;
};

// ---------------------------------------------------------------------------
// Line-run rules.

// How a line is taken inside a run of data lines. Text that arrives by mail
// or through editors carries more than the encoder wrote: empty lines, a
// signature, the next file. Only lines of a data line's shape are data, and
// only the last line of a run may carry fewer than 45 bytes.
enum class RunLine {
    full,   // a full "M" line
    last,   // a shorter data line: length character 1 to 44, code characters only
    blank,  // empty, blanks only, or the line for zero bytes: it carries nothing
    end,    // "end": the data is over
    other,  // anything else: not data
};

struct RunLineShape {
    RunLine kind = RunLine::other;
    // Shorter than its length character asks for: a mailer stripped its
    // trailing blanks, or it is text that only looks like data.
    bool stripped = false;
};

// The shape of a line as read, after withoutTrailingBlanks. A line longer
// than its characters and one check character is text: quoted-printable
// left in a text ("=3D" for "=") makes data lines too long, and their first
// characters would decode to wrong bytes.
RunLineShape shapeOf(std::string_view line);

// A line without what editors and mailers append after its characters: tabs,
// and blanks beyond the characters its length character asks for (and one
// check character). Blanks within that length are encoded zeros and stay,
// unless a tab after them shows that they were appended too.
// withoutTrailingBlanks of a line that ends in a blank or a tab.
std::string_view withoutAppended(std::string_view line);
inline std::string_view withoutTrailingBlanks(std::string_view line)
{
    // Nearly every line ends in a character of its own.
    if (line.empty() || (line.back() != ' ' && line.back() != '\t'))
        return line;
    return withoutAppended(line);
}

// Whether `piece`, a line its part ended with, without a line end and
// without being a whole line of its own, and `next`, the next part's first
// line, are one line that a byte-counting split cut in two: together they
// make a data line of its full length, or the "end" line.
bool joinsCutLine(std::string_view piece, std::string_view next);

// Whether a line is a full "M" line of code characters only, at most as long
// as an encoder writes it (one more for a check character); its trailing
// blanks may have been stripped.
bool isCleanFullLine(std::string_view line);

// The decoder's search for a run: eight "M" lines. A break is noticed only
// at a run's second and third line; the fourth to eighth are recorded without
// a check, and a gap among them is a broken run.
class RunSearch {
public:
    enum class Step { none, found, broken };

    // The next line that starts with "M", at line index `index`, beginning at
    // file offset `offset`.
    Step dataLine(std::uint64_t index, std::int64_t offset);
    void reset() { count_ = 0; }
    // Lines recorded for the run being gathered.
    unsigned recorded() const { return count_; }
    // Offset of the run's first line, once found.
    std::int64_t start() const { return start_; }

private:
    unsigned count_ = 0;
    std::array<std::uint64_t, 8> recorded_{};
    std::int64_t start_ = 0;
};

// The classification's run rule: a break is noticed only where the third or
// fourth line would be recorded; that line is then dropped and counting
// starts over. Eight recorded lines end the examination.
class ClassifyRun {
public:
    void dataLine(unsigned index);
    bool full() const { return count_ == 8; }
    bool consecutive() const;

private:
    unsigned count_ = 0;
    std::array<unsigned, 8> recorded_{};
};

// A run too short for the eight-"M"-line search, directly followed by an
// "end" line: the last part of a split file, or a small file, carries fewer
// than eight full lines. Its shape is the one an encoder writes: full lines,
// then at most one shorter line, then at most one line for zero bytes, every
// character a code.
//
// Strict (the default): each line exactly as long as its length character
// says (one character more is allowed for encoders that append a check
// character), and at least one line that carries bytes. Plain text that
// merely starts with "M" fails these tests.
// Lenient: lines may have lost trailing blanks, and the zero-length line
// alone is a run; for a part that continues data that has not reached its end.
class ShortRun {
public:
    enum class Rule { strict, lenient };
    enum class Kind { full, partial, zero, none };

    ShortRun() = default;
    explicit ShortRun(Rule rule) : rule_(rule) {}

    static Kind kindOf(std::string_view line, Rule rule);

    // Takes the next line, which starts at `offset`. True when the line is
    // an "end" line that closes a short run; start() then tells where the
    // run's first line begins.
    bool next(std::string_view line, std::int64_t offset);
    void reset();
    std::int64_t start() const { return start_; }
    void setRule(Rule rule) { rule_ = rule; }

private:
    // The shape is full* partial? zero?, so each kind may follow only kinds
    // that come before it; anything else starts a new run with this line.
    static constexpr int phaseFull = 0, phasePartial = 1, phaseZero = 2;

    void extend(std::int64_t offset, int phase, bool data);

    Rule rule_ = Rule::strict;
    std::int64_t start_ = 0;
    unsigned lines_ = 0;
    int phase_ = phaseFull;
    bool carriesData_ = false;
};

} // namespace uucodec
