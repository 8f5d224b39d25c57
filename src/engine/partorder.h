#pragma once

#include <string>
#include <string_view>

// The order of a group's parts, and of the files a batch classifies: bytes
// compared as unsigned values, a prefix first, except that runs of digits at
// the same place compare by their numbers' values, so f.999 comes before
// f.1000. Runs of equal value (f.01, f.1) keep the byte order.
bool partNameLess(std::string_view a, std::string_view b);

struct PartOrder {
    bool operator()(const std::string& a, const std::string& b) const { return partNameLess(a, b); }
};

// Whether two names differ only in one run of digits at the same place
// (x.009 and x.010; not x.rb and x.010).
bool differsOnlyInDigits(std::string_view a, std::string_view b);

// Whether two names that differ only in one run of digits leave out a number
// between them (x.001 and x.003); false for names of any other kind.
bool numbersLeftOut(std::string_view a, std::string_view b);
