#include "engine/partorder.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char folded(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::size_t digitsEnd(std::string_view text, std::size_t from)
{
    while (from < text.size() && isDigit(text[from]))
        ++from;
    return from;
}

// How many characters two texts begin with alike, found eight at a time.
std::size_t sharedStart(std::string_view a, std::string_view b)
{
    const std::size_t shorter = std::min(a.size(), b.size());
    std::size_t same = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; same + 8 <= shorter; same += 8) {
            std::uint64_t x = 0;
            std::uint64_t y = 0;
            std::memcpy(&x, a.data() + same, 8);
            std::memcpy(&y, b.data() + same, 8);
            if (x != y)
                return same + static_cast<std::size_t>(std::countr_zero(x ^ y)) / 8;
        }
    }
    while (same < shorter && a[same] == b[same])
        ++same;
    return same;
}

} // namespace

bool partNameLess(std::string_view a, std::string_view b)
{
    // The names of a set share most of their text: up to where they first
    // differ both are walked alike, so the walk starts there, at the start
    // of the run of digits it falls in.
    std::size_t same = sharedStart(a, b);
    while (same > 0 && isDigit(a[same - 1]))
        --same;
    std::size_t i = same;
    std::size_t j = same;
    // Letter case counts only between names that are otherwise alike.
    int byCase = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            const std::size_t aEnd = digitsEnd(a, i);
            const std::size_t bEnd = digitsEnd(b, j);
            const std::string_view aRun = a.substr(i, aEnd - i);
            const std::string_view bRun = b.substr(j, bEnd - j);
            // The values: without leading zeros, the longer number is the
            // larger, and numbers of one length compare digit by digit.
            const std::string_view aValue = aRun.substr(std::min(aRun.find_first_not_of('0'), aRun.size() - 1));
            const std::string_view bValue = bRun.substr(std::min(bRun.find_first_not_of('0'), bRun.size() - 1));
            if (aValue.size() != bValue.size())
                return aValue.size() < bValue.size();
            if (const int byValue = aValue.compare(bValue); byValue != 0)
                return byValue < 0;
            if (const int byBytes = aRun.compare(bRun); byBytes != 0)
                return byBytes < 0;
            i = aEnd;
            j = bEnd;
            continue;
        }
        if (a[i] != b[j]) {
            const unsigned char x = static_cast<unsigned char>(folded(a[i]));
            const unsigned char y = static_cast<unsigned char>(folded(b[j]));
            if (x != y)
                return x < y;
            if (byCase == 0)
                byCase = static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
        }
        ++i;
        ++j;
    }
    if (a.size() - i != b.size() - j)
        return a.size() - i < b.size() - j;
    return byCase < 0;
}

namespace {

bool sameFolded(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return folded(x) == folded(y);
           });
}

std::size_t lettersEnd(std::string_view text, std::size_t from)
{
    while (from < text.size() && isLetter(text[from]))
        ++from;
    return from;
}

// A number of up to 18 digits; nothing for a longer one.
std::optional<std::uint64_t> numberOf(std::string_view digits)
{
    digits = digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
    if (digits.size() > 18)
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits)
        value = value * 10 + static_cast<unsigned>(c - '0');
    return value;
}

// Letters counted in base 26, up to 13 of them; nothing for more.
std::optional<std::uint64_t> lettersValueOf(std::string_view letters)
{
    if (letters.size() > 13)
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : letters)
        value = value * 26 + static_cast<unsigned>(folded(c) - 'a');
    return value;
}

} // namespace

namespace {

// The step between the runs a[start, aEnd) and b[start, bEnd), when the
// names agree after them.
std::optional<SeriesStep> stepBetweenRuns(std::string_view a, std::string_view b, std::size_t start,
                                          std::size_t aEnd, std::size_t bEnd, bool letters)
{
    if (aEnd == start || bEnd == start || !sameFolded(a.substr(aEnd), b.substr(bEnd)))
        return std::nullopt;
    const auto valueOf = letters ? lettersValueOf : numberOf;
    const auto from = valueOf(a.substr(start, aEnd - start));
    const auto to = valueOf(b.substr(start, bEnd - start));
    if (!from || !to)
        return std::nullopt;
    return SeriesStep{letters, *from, *to};
}

} // namespace

std::optional<SeriesStep> seriesStep(std::string_view a, std::string_view b)
{
    std::size_t at = 0;
    while (at < a.size() && at < b.size() && folded(a[at]) == folded(b[at]))
        ++at;
    if (at == a.size() && at == b.size())
        return std::nullopt;  // one name, perhaps in other letter case
    // The run of digits the first difference falls in, from its start.
    std::size_t start = at;
    while (start > 0 && isDigit(a[start - 1]))
        --start;
    if (start < at || (at < a.size() && at < b.size() && isDigit(a[at]) && isDigit(b[at])))
        return stepBetweenRuns(a, b, start, digitsEnd(a, start), digitsEnd(b, start), false);
    // Letters: the runs from the first difference on, of one length, so
    // that xaz and xba count 25 and 26.
    if (at == a.size() || at == b.size() || !isLetter(a[at]) || !isLetter(b[at]))
        return std::nullopt;
    const std::size_t aEnd = lettersEnd(a, at);
    const std::size_t bEnd = lettersEnd(b, at);
    if (aEnd - at != bEnd - at)
        return std::nullopt;
    return stepBetweenRuns(a, b, at, aEnd, bEnd, true);
}

bool continuesSeries(std::string_view a, std::string_view b)
{
    // Any two numbers may be neighbours (the gap is then reported); letters
    // differ in words too, so only the next letters continue a series.
    const auto step = seriesStep(a, b);
    return step && (!step->letters || step->to == step->from + 1);
}

PartSeries::PartSeries(const std::vector<std::string_view>& names) : member_(names.size(), false)
{
    if (names.empty())
        return;
    member_[0] = true;
    // Whether the series counts from 0 or 1, as parts are counted; told by
    // its first step.
    std::optional<bool> fromStart;
    // A step counts where the series counts from the start, or where it
    // leaves out no more numbers than the group has parts: the numbers of
    // mails far apart (msg18376.eml, msg30038.eml) count no parts.
    const auto counts = [&](const std::optional<SeriesStep>& step) {
        if (!step || step->to <= step->from)
            return false;
        return fromStart.value_or(step->from <= 1) || step->to - step->from - 1 <= names.size();
    };
    std::size_t last = 0;  // the series part last found
    for (std::size_t k = 1; k < names.size(); ++k) {
        std::size_t before = last;
        auto step = seriesStep(names[last], names[k]);
        if (!counts(step) && last != k - 1) {
            // A part outside the series lies between: the numbering may go
            // on from there (f.uue, then f.uue.002, f.uue.003).
            before = k - 1;
            step = seriesStep(names[before], names[k]);
        }
        if (!counts(step))
            continue;
        if (!fromStart)
            fromStart = step->from <= 1;
        member_[before] = member_[k] = true;
        if (step->to > step->from + 1)
            gaps_.push_back(Gap{before, k});
        last = k;
    }
}
