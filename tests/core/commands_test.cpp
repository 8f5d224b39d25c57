/*
 * Table tests for fillText, which replaces each "%#" mark in a text with the next value from a
 * list, from left to right. A substituted value is not scanned again, even when it holds the mark
 * itself. Marks left over stay as they are, spare values are dropped, and a number argument is
 * written in decimal with its sign.
 */
#include "core/commands.h"
#include "support/casenames.h"

#include <gtest/gtest.h>

namespace {

struct FillCase {
    const char* label;
    const char* text;
    std::vector<std::string> values;
    const char* expected;
};

class FillTextTest : public ::testing::TestWithParam<FillCase> {};

TEST_P(FillTextTest, ReplacesPlacesInOrder)
{
    const auto& c = GetParam();
    EXPECT_EQ(fillText(c.text, c.values), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Rule, FillTextTest, ::testing::Values(
    FillCase{"one place", "%# jobs", {"3"}, "3 jobs"},
    FillCase{"no place", "no place here", {"3"}, "no place here"},
    FillCase{"a value holding the place mark", "file %# is gone", {"a%#b"}, "file a%#b is gone"},
    FillCase{"two places", "%# failed with %#", {"/tmp/x", "5"}, "/tmp/x failed with 5"},
    FillCase{"fewer values than places", "%# and %#", {"only"}, "only and %#"},
    FillCase{"more values than places", "%#", {"a", "b"}, "a"},
    FillCase{"a value that is the place mark", "%#%#", {"%#", "x"}, "%#x"},
    FillCase{"empty text", "", {"x"}, ""}),
                         testing_support::ByLabel());

TEST(FillTextTest, NumbersAreDecimalWithSign)
{
    EXPECT_EQ(fillText("n=%#", 3), "n=3");
    EXPECT_EQ(fillText("n=%#", -12), "n=-12");
}

} // namespace
