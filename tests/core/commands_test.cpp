#include "core/commands.h"

#include <gtest/gtest.h>

namespace {

struct FillCase {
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
    FillCase{"%# jobs", {"3"}, "3 jobs"},
    FillCase{"no place here", {"3"}, "no place here"},
    FillCase{"file %# is gone", {"a%#b"}, "file a%#b is gone"},
    FillCase{"%# failed with %#", {"/tmp/x", "5"}, "/tmp/x failed with 5"},
    FillCase{"%# and %#", {"only"}, "only and %#"},
    FillCase{"%#", {"a", "b"}, "a"},
    FillCase{"%#%#", {"%#", "x"}, "%#x"},
    FillCase{"", {"x"}, ""}));

TEST(FillTextTest, NumbersAreDecimalWithSign)
{
    EXPECT_EQ(fillText("n=%#", 3), "n=3");
    EXPECT_EQ(fillText("n=%#", -12), "n=-12");
}

} // namespace
