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
        if (a[i] != b[j])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        ++i;
        ++j;
    }
    return a.size() - i < b.size() - j;
}

namespace {

// The runs of digits at which two names differ, when they differ only there.
bool differingDigits(std::string_view a, std::string_view b, std::string_view& aRun, std::string_view& bRun)
{
    if (a == b)
        return false;
    std::size_t start = 0;
    while (start < a.size() && start < b.size() && a[start] == b[start])
        ++start;
    while (start > 0 && isDigit(a[start - 1]))
        --start;
    std::size_t tail = 0;
    while (tail < a.size() - start && tail < b.size() - start && a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
        ++tail;
    while (tail > 0 && isDigit(a[a.size() - tail]))
        --tail;
    const std::string_view aMiddle = a.substr(start, a.size() - start - tail);
    const std::string_view bMiddle = b.substr(start, b.size() - start - tail);
    const auto digits = [](std::string_view run) {
        return !run.empty() && std::all_of(run.begin(), run.end(), isDigit);
    };
    aRun = aMiddle;
    bRun = bMiddle;
    return digits(aMiddle) && digits(bMiddle);
}

// A number of up to 18 digits; false for a longer one.
bool valueOf(std::string_view digits, unsigned long long& value)
{
    digits = digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
    if (digits.size() > 18)
        return false;
    value = 0;
    for (char c : digits)
        value = value * 10 + static_cast<unsigned>(c - '0');
    return true;
}

} // namespace

bool differsOnlyInDigits(std::string_view a, std::string_view b)
{
    std::string_view aRun, bRun;
    return differingDigits(a, b, aRun, bRun);
}

bool numbersLeftOut(std::string_view a, std::string_view b)
{
    std::string_view aRun, bRun;
    unsigned long long aValue = 0, bValue = 0;
    if (!differingDigits(a, b, aRun, bRun) || !valueOf(aRun, aValue) || !valueOf(bRun, bValue))
        return false;
    return bValue > aValue + 1;
}
