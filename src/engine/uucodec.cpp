/*
 * Writes and reads uuencoded data lines. Encoding turns each group of three bytes into four
 * characters. Decoding maps characters through a 6-bit table: full lines of the default table go
 * to linedecode, and other lines go through DecodeChars one group at a time. The classifying
 * functions take lines as read, after a mailer or editor may have stripped or appended blanks, and
 * say whether each line is data, how much of it to keep, and whether two pieces are one cut line.
 * RunSearch, ClassifyRun and ShortRun are fed one line per call and keep only counts, recorded
 * indices and a start offset.
 */
#include "engine/uucodec.h"

#include "engine/lineencode.h"

#include <algorithm>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace uucodec {

bool allCodes(std::string_view text)
{
    // The codes are one range, blank (0x20) to the backquote (0x60): a
    // character is one when, less 0x20 and taken unsigned, it is at most
    // 0x40. Every line a batch looks at passes here, most of them full.
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
#if defined(__SSE2__)
    if (text.size() >= 16) {
        const auto codes16 = [bytes](std::size_t at) {
            const __m128i v = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at)),
                                           _mm_set1_epi8(0x20));
            const __m128i most = _mm_set1_epi8(0x40);
            // After the subtraction, the unsigned maximum with 0x40 equals 0x40 exactly when the
            // lane is at most 0x40. A byte below the blank wraps: 0x10 becomes 0xF0 and fails. The
            // movemask takes one bit per lane, so all 16 lanes pass only at 0xFFFF.
            return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, most), most)) == 0xFFFF;
        };
        std::size_t i = 0;
        for (; i + 16 <= text.size(); i += 16) {
            if (!codes16(i))
                return false;
        }
        // The rest as the last 16 characters, some looked at twice.
        return i == text.size() || codes16(text.size() - 16);
    }
#endif
    bool outside = false;
    for (std::size_t i = 0; i < text.size(); ++i)
        outside |= bytes[i] - 0x20u > 0x40u;
    return !outside;
}

std::size_t encodeLine(const unsigned char* data, std::size_t n, char* line)
{
    // A full line always starts with 'M' (45 + 32) and is fullLineChars, 61, characters long;
    // lineencode writes its 60 code characters.
    if (n == lineBytes) {
        line[0] = 'M';
        lineencode::encodeFullLine(data, line + 1);
        return fullLineChars;
    }
    // For example, n = 10 gives '*' (42) and four groups, so the line is 1 + 16 = 17 characters
    // long. n = 0 gives a lone blank of length 1.
    line[0] = static_cast<char>((n & 63) + 32);
    std::size_t length = 1;
    for (std::size_t i = 0; i < n; i += 3, length += 4)
        EncodeTriplet(data + i, line + length);
    return length;
}

bool sizeLine(std::string_view line, std::uint64_t& size)
{
    constexpr std::string_view head = "original file size ";
    constexpr std::string_view tail = " bytes";
    // Anything after " bytes" is not looked at, and on a false return `size` is left as it was.
    if (line.substr(0, head.size()) != head)
        return false;
    line.remove_prefix(head.size());
    std::uint64_t value = 0;
    std::size_t digits = 0;
    for (; digits < line.size() && line[digits] >= '0' && line[digits] <= '9'; ++digits) {
        const unsigned digit = static_cast<unsigned>(line[digits] - '0');
        // This is the same as value * 10 + digit <= UINT64_MAX without overflowing, so a number
        // too large for 64 bits rejects the line.
        if (value > (UINT64_MAX - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    if (digits == 0 || line.substr(digits, tail.size()) != tail)
        return false;
    size = value;
    return true;
}

LineDecoder::LineDecoder(const DecodeTable& table)
    : table_(table)
    , defaultShape_(table == defaultTable)
{
}

unsigned LineDecoder::decodeFullLineSlowly(const char* chars, unsigned char* out) const
{
    // The search covers only the 60 code characters after the "M". Every group is decoded even
    // after a failure, so all flags come out together.
    unsigned found = std::memchr(chars, '`', fullLineChars - 1) != nullptr ? linedecode::foundBackquote : 0u;
    for (std::size_t g = 0; g < lineBytes / 3; ++g) {
        if (!DecodeChars(chars + 4 * g, out + 3 * g))
            found |= linedecode::foundNotACode;
    }
    return found;
}

bool LineDecoder::DecodeChars(const char* in, unsigned char* out) const
{
    // The blanks are written first, so a group that fails leaves three blanks in `out`.
    out[0] = out[1] = out[2] = ' ';
    const unsigned a = table_[static_cast<unsigned char>(in[0])];
    const unsigned b = table_[static_cast<unsigned char>(in[1])];
    const unsigned c = table_[static_cast<unsigned char>(in[2])];
    const unsigned d = table_[static_cast<unsigned char>(in[3])];
    // Codes map to at most 63 and notACode is 0xFF, so any value above 64 marks a character that
    // is not a code.
    if (a > 64 || b > 64 || c > 64 || d > 64)
        return false;
    // For example, "!!!!" gives 1, 1, 1, 1, which decodes to 0x04, 0x10 and 0x41. The casts drop
    // the bits shifted above the byte.
    out[0] = static_cast<unsigned char>(a << 2 | b >> 4);
    out[1] = static_cast<unsigned char>(b << 4 | c >> 2);
    out[2] = static_cast<unsigned char>(c << 6 | d);
    return true;
}

LineDecoder::Result LineDecoder::decodeLine(std::string_view line, unsigned char* out) const
{
    const unsigned count = countOf(line, table_);
    // A length character that is not a code says nothing about the line;
    // decoding 255 bytes of padding for it would put bytes into the output
    // that no encoder wrote.
    if (count > 63)
        return {0, false};
    const std::size_t needed = lineLengthFor(count);
    // When the fast path reports a character that is not a code, the line is decoded again slowly
    // to get the count of whole groups before it.
    if (count == lineBytes && line.size() >= needed)
        return (decodeFullLine(line.data() + 1, out) & linedecode::foundNotACode) == 0 ? Result{lineBytes, true}
                                                                                   : decodeLineSlowly(line, count, out);
    return decodeLineSlowly(line, count, out);
}

LineDecoder::Result LineDecoder::decodeLineSlowly(std::string_view line, unsigned count, unsigned char* out) const
{
    const std::size_t needed = lineLengthFor(count);
    const char* in = line.data() + 1;
    // The largest count, 63, needs 1 + 4 × 21 = 85 characters.
    char padded[lineLengthFor(63)];
    if (line.size() < needed) {
        // Mailers strip trailing blanks; a blank is a zero, so put them back.
        std::memset(padded, ' ', needed);
        if (!line.empty())
            std::memcpy(padded, line.data(), line.size());
        in = padded + 1;
    }
    std::size_t written = 0;
    for (unsigned left = count; left > 0; in += 4) {
        unsigned char bytes[3];
        if (!DecodeChars(in, bytes))
            return {written, false};
        // The last group may give fewer than three bytes: count 10 takes 3, 3, 3, then 1.
        const unsigned take = left < 3 ? left : 3;
        std::memcpy(out + written, bytes, take);
        written += take;
        left -= take;
    }
    return {written, true};
}

RunLineShape shapeOf(std::string_view line)
{
    if (isEndLine(line))
        return {RunLine::end, false};
    const auto blankOnly = [](std::string_view text) {
        for (char c : text) {
            if (c != ' ' && c != '`' && c != '\t')
                return false;
        }
        return true;
    };
    // A lone blank or backquote, the zero-byte line, lands here as blank.
    if (blankOnly(line))
        return {RunLine::blank, false};
    // Count 0 here means a first blank or backquote followed by other characters. A first
    // character that is not a code gives 255 and falls to the count >= lineBytes test below.
    const unsigned count = countOf(line);
    if (count == 0)
        return {RunLine::other, false};
    // Encoders write the line as long as its count asks, some with a check
    // character; a longer line is text.
    if (line[0] == 'M')
        return {line.size() > fullLineChars + 1 ? RunLine::other : RunLine::full, line.size() < fullLineChars};
    if (count >= lineBytes)
        return {RunLine::other, false};
    const std::size_t needed = lineLengthFor(count);
    // For example, count 10 needs 17 characters, so up to 18 are taken as a short data line.
    if (line.size() > needed + 1)
        return {RunLine::other, false};
    if (!allCodes(line.substr(1)))
        return {RunLine::other, false};
    return {RunLine::last, line.size() < needed};
}

std::string_view withoutAppended(std::string_view line)
{
    const auto appended = [](char c) { return c == ' ' || c == '\t'; };
    std::size_t bare = line.size();
    while (bare > 0 && appended(line[bare - 1]))
        --bare;
    const unsigned count = countOf(line);
    // A length character that is not a code gives length 0, so every trailing blank and tab goes.
    const std::size_t length = count <= 63 ? lineLengthFor(count) : 0;
    if (bare >= length)
        return line.substr(0, bare);
    // The characters stop short of the length: the blanks up to it are
    // encoded zeros where no tab comes among them.
    const std::string_view kept = line.substr(bare, std::min(length, line.size()) - bare);
    return kept.find('\t') == std::string_view::npos ? line.substr(0, bare + kept.size()) : line.substr(0, bare);
}

bool joinsCutLine(std::string_view piece, std::string_view next)
{
    // A piece that is an "end" or "begin " line on its own is taken as whole.
    if (isEndLine(piece) || isBeginLine(piece))
        return false;
    std::string text(piece);
    text.append(next);
    const std::string_view joined = withoutTrailingBlanks(text);
    if (isEndLine(joined))
        return true;
    const RunLineShape shape = shapeOf(joined);
    // A joined line that is still short of its length is not taken as cut, because the join must
    // restore the whole line.
    if (shape.stripped)
        return false;
    return (shape.kind == RunLine::full && isCleanFullLine(joined)) || shape.kind == RunLine::last;
}

bool isCleanFullLine(std::string_view line)
{
    if (line.empty() || line.size() > fullLineChars + 1 || line[0] != 'M')
        return false;
    return allCodes(line.substr(1));
}

RunSearch::Step RunSearch::dataLine(std::uint64_t index, std::int64_t offset)
{
    // Only the run's second and third lines are checked. A break starts a new run with this line:
    // indices 10, 11, 13 drop 10 and 11, and 13 begins the run at its offset.
    if ((count_ == 1 && recorded_[0] + 1 != index) || (count_ == 2 && recorded_[1] + 1 != index))
        count_ = 0;
    if (count_ == 0)
        start_ = offset;
    recorded_[count_++] = index;
    if (count_ < 8)
        return Step::none;
    // The count resets either way, so the call after a found or broken result starts a new run.
    count_ = 0;
    for (unsigned i = 1; i < 8; ++i) {
        if (recorded_[i] != recorded_[i - 1] + 1)
            return Step::broken;
    }
    return Step::found;
}

void ClassifyRun::dataLine(unsigned index)
{
    if (full())
        return;
    // On a break, this line is dropped, not recorded. For example, 5, 6, 8 checks 5 + 2 against 8,
    // resets, and drops 8. Lines five to eight are not checked here; consecutive() checks them
    // afterwards.
    if ((count_ == 2 && recorded_[0] + 2 != index) || (count_ == 3 && recorded_[1] + 2 != index))
        count_ = 0;
    else
        recorded_[count_++] = index;
}

bool ClassifyRun::consecutive() const
{
    // With no lines recorded, or only one, this is true.
    for (unsigned k = 1; k < count_; ++k) {
        if (recorded_[k] != recorded_[k - 1] + 1)
            return false;
    }
    return true;
}

ShortRun::Kind ShortRun::kindOf(std::string_view line, Rule rule)
{
    if (line.empty())
        return Kind::zero;  // a zero-byte line whose blank was stripped
    const unsigned count = countOf(line);
    // Counts above 45 include notACode (255).
    if (count > lineBytes)
        return Kind::none;
    if (count == 0)
        return line.size() == 1 ? Kind::zero : Kind::none;
    const std::size_t expected = lineLengthFor(count);
    // A lenient line may be anything from the length character alone up to one check character
    // past `expected`. For an "M" line, strict accepts only 61 or 62 characters.
    const bool length = rule == Rule::lenient ? line.size() <= expected + 1
                                              : line.size() == expected || line.size() == expected + 1;
    if (!length)
        return Kind::none;
    if (!allCodes(line.substr(1)))
        return Kind::none;
    return count == lineBytes ? Kind::full : Kind::partial;
}

bool ShortRun::next(std::string_view line, std::int64_t offset)
{
    if (isEndLine(line)) {
        // Under the lenient rule, a run of just the zero line can close. After a true return the
        // state is kept, so start() still gives the run's offset.
        const bool closes = lines_ > 0 && (carriesData_ || rule_ == Rule::lenient);
        if (!closes)
            reset();
        return closes;
    }
    switch (kindOf(line, rule_)) {
    case Kind::full:
        extend(offset, phaseFull, true);
        break;
    case Kind::partial:
        extend(offset, phasePartial, true);
        break;
    case Kind::zero:
        extend(offset, phaseZero, false);
        break;
    case Kind::none:
        reset();
        break;
    }
    return false;
}

void ShortRun::reset()
{
    // start_ is left alone; extend sets it when a new run begins.
    lines_ = 0;
    carriesData_ = false;
    phase_ = phaseFull;
}

void ShortRun::extend(std::int64_t offset, int phase, bool data)
{
    // For example, full, full, partial, zero fit together. A second partial, or a full after a
    // zero, starts a new run at its own offset.
    const bool fits = lines_ > 0 && (phase > phase_ || (phase == phaseFull && phase_ == phaseFull));
    if (!fits) {
        reset();
        start_ = offset;
    }
    ++lines_;
    phase_ = phase;
    carriesData_ = carriesData_ || data;
}

} // namespace uucodec
