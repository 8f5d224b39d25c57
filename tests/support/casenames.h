#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace testing_support {

// The test name of a case with this label: letters and digits as they are,
// every other run of characters one underscore ("a run without its end"
// is a_run_without_its_end), so that `ctest -R` picks a case by its label.
std::string caseName(std::string_view label);

// Names each case of a parameterised suite by its `label` member.
struct ByLabel {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const
    {
        return caseName(info.param.label);
    }
};

} // namespace testing_support
