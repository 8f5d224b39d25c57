#pragma once

#include <functional>

namespace testing_support {

// Runs `check` as an ordinary user and returns what it returned. The tests
// run as root on CI, and root passes every permission bit, so there `check`
// runs in a forked child that has dropped to the user "nobody" (65534);
// otherwise it runs in place. Use it only in a process without other threads.
// A child that cannot drop its rights returns 99, one that dies 98.
int asOrdinaryUser(const std::function<int()>& check);

} // namespace testing_support
