#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace testing_support {

// Runs one test of this test binary (`testName`, as --gtest_filter takes it)
// in a child process, with `environment` added to this process's, and waits
// up to `limit` for it to end; a child still running then is killed. The
// child ends through exit() with its objects alive, which the leak checker
// would count as leaks, so it runs without it.
struct ChildTestResult {
    bool ended = false;  // false: killed after the limit
    int status = 0;      // the wait status
};
ChildTestResult runChildTest(const std::string& testName, const std::vector<std::string>& environment,
                             std::chrono::seconds limit);

} // namespace testing_support
