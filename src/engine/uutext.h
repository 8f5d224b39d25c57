#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// What a line of uuencoded text is, for the reader's two searches (the
// decoder's and the classification's).

// The 6-bit value of each character: blank to "_" are 0 to 63, and the
// backquote is 0 as well (sharutils writes it for zero so that mailers do not
// strip trailing blanks). 255 marks a character that is not a code.
using DecodeTable = std::array<unsigned char, 256>;

inline void FillDefaultTable(DecodeTable& table)
{
    table.fill(0xFF);
    for (unsigned c = 32; c <= 95; ++c)
        table[c] = static_cast<unsigned char>(c - 32);
    table['`'] = 0;
}

inline const DecodeTable& DefaultDecodeTable()
{
    static const DecodeTable table = [] {
        DecodeTable t;
        FillDefaultTable(t);
        return t;
    }();
    return table;
}

inline bool IsEndLine(std::string_view line)
{
    return line.substr(0, 3) == "end";
}

// A run too short for the eight-"M"-line search: the last part of a split
// file, or a small file, carries fewer than eight full lines. It is accepted
// only in the exact shape an encoder writes, directly followed by an "end"
// line: full lines, then at most one shorter line, then at most one line for
// zero bytes, each line exactly as long as its length character says (one
// character more is allowed for encoders that append a check character),
// every character a code, and at least one line that carries bytes. Plain
// text that merely starts with "M" fails these tests.
class ShortRun {
public:
    enum class Kind { full, partial, zero, none };

    static Kind KindOf(std::string_view line)
    {
        const DecodeTable& table = DefaultDecodeTable();
        if (line.empty())
            return Kind::zero;  // a zero-byte line whose blank was stripped
        const unsigned count = table[static_cast<unsigned char>(line[0])];
        if (count > 45)
            return Kind::none;
        if (count == 0)
            return line.size() == 1 ? Kind::zero : Kind::none;
        const std::size_t expected = 1 + 4 * ((count + 2) / 3);
        if (line.size() != expected && line.size() != expected + 1)
            return Kind::none;
        for (std::size_t i = 1; i < line.size(); ++i) {
            if (table[static_cast<unsigned char>(line[i])] == 0xFF)
                return Kind::none;
        }
        return count == 45 ? Kind::full : Kind::partial;
    }

    // Takes the next line, which starts at `offset`. True when the line is
    // an "end" line that closes a short run; Start() then tells where the
    // run's first line begins.
    bool Next(std::string_view line, std::int64_t offset)
    {
        if (IsEndLine(line)) {
            const bool closes = lines_ > 0 && carriesData_;
            if (!closes)
                Reset();
            return closes;
        }
        switch (KindOf(line)) {
        case Kind::full:
            Extend(offset, phaseFull, true);
            break;
        case Kind::partial:
            Extend(offset, phasePartial, true);
            break;
        case Kind::zero:
            Extend(offset, phaseZero, false);
            break;
        case Kind::none:
            Reset();
            break;
        }
        return false;
    }

    void Reset()
    {
        lines_ = 0;
        carriesData_ = false;
        phase_ = phaseFull;
    }

    std::int64_t Start() const { return start_; }

private:
    // The shape is full* partial? zero?, so each kind may follow only kinds
    // that come before it; anything else starts a new run with this line.
    static constexpr int phaseFull = 0, phasePartial = 1, phaseZero = 2;

    void Extend(std::int64_t offset, int phase, bool data)
    {
        const bool fits = lines_ > 0 && (phase > phase_ || (phase == phaseFull && phase_ == phaseFull));
        if (!fits) {
            Reset();
            start_ = offset;
        }
        ++lines_;
        phase_ = phase;
        carriesData_ = carriesData_ || data;
    }

    std::int64_t start_ = 0;
    unsigned lines_ = 0;
    int phase_ = phaseFull;
    bool carriesData_ = false;
};
