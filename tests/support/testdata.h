#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace testing_support {

// `size` bytes of every value, the same for the same seed, so a failure
// reproduces.
std::string randomBytes(std::size_t size, std::uint32_t seed);

} // namespace testing_support
