#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The order of a group's parts, and of the files a batch classifies: bytes
// compared as unsigned values, a prefix first, except that runs of digits at
// the same place compare by their numbers' values, so f.999 comes before
// f.1000, and ASCII letters compare without their case, so FILE.002 comes
// after file.001. Runs of equal value (f.01, f.1) keep the byte order, and
// names alike but for letter case the byte order of the first difference.
bool partNameLess(std::string_view a, std::string_view b);

struct PartOrder {
    bool operator()(const std::string& a, const std::string& b) const { return partNameLess(a, b); }
};

// Where two part names differ when they count one series: in one run of
// digits (x.009, x.010) or in one run of letters of one length (xaz, xba,
// as split names its pieces), everything else alike but for the case of
// ASCII letters (FILE.001, file.002). `from` and `to` are the runs' values:
// the numbers, or the letters counted in base 26 (a or A is 0). Runs too
// long for a value (19 digits, 14 letters) count no series.
struct SeriesStep {
    bool letters = false;
    std::uint64_t from = 0;
    std::uint64_t to = 0;
};
std::optional<SeriesStep> seriesStep(std::string_view a, std::string_view b);

// Whether `b` may follow `a` in one series of parts: they differ in one run
// of digits, or `b`'s run of letters is the next after `a`'s.
bool continuesSeries(std::string_view a, std::string_view b);

// How the names of a group's parts, in part order, read as one series: the
// first part begins it; a later part belongs to it when its name steps from
// the series part before it, or from the part just before it. A step counts
// where the series counts from 0 or 1, or where it leaves out no more
// numbers than the group has parts: msg18376.eml and msg30038.eml count
// nothing, and no numbers are missing between them.
class PartSeries {
public:
    // The place of a gap: the parts before and after it.
    struct Gap {
        std::size_t before;
        std::size_t after;
    };

    explicit PartSeries(const std::vector<std::string_view>& names);

    // Whether part k (in part order) belongs to the series.
    bool inSeries(std::size_t k) const { return k < member_.size() && member_[k]; }
    // Where the series leaves numbers out, in part order.
    const std::vector<Gap>& gaps() const { return gaps_; }

private:
    std::vector<bool> member_;
    std::vector<Gap> gaps_;
};
