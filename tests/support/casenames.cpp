/*
 * Turns a label into a test name: ASCII letters and digits stay, and each run of other characters
 * becomes one underscore, but only between kept characters and never at either end.
 */
#include "support/casenames.h"

namespace testing_support {

std::string caseName(std::string_view label)
{
    std::string name;
    bool gap = false;
    for (const char c : label) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!kept) {
            gap = !name.empty();
            continue;
        }
        if (gap)
            name += '_';
        gap = false;
        name += c;
    }
    return name;
}

} // namespace testing_support
