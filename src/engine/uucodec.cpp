#include "engine/uucodec.h"

namespace uucodec {

std::size_t EncodeLine(const unsigned char* data, std::size_t n, char* line)
{
    line[0] = static_cast<char>((n & 63) + 32);
    std::size_t length = 1;
    for (std::size_t i = 0; i < n; i += 3, length += 4)
        EncodeTriplet(data + i, line + length);
    return length;
}

} // namespace uucodec
