/*
 * Makes reproducible pseudo-random bytes from a seeded Mersenne Twister, keeping the low 8 bits of
 * each draw.
 */
#include "support/testdata.h"

#include <random>

namespace testing_support {

std::string randomBytes(std::size_t size, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (auto& byte : bytes)
        byte = static_cast<char>(random() & 0xFF);
    return bytes;
}

} // namespace testing_support
